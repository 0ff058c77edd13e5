// Test helper: write fixtures in readable UTF-8; SJ() turns them into the Shift-JIS bytes
// the program works with.
#pragma once
#include "platform/sjis.h"

#include <string>
#include <string_view>

inline std::string SJ(std::string_view utf8) {
  return zelk::platform::utf8ToSjis(utf8, zelk::platform::Unconvertible::Replace);
}
inline std::string U8(std::string_view sjis) {
  return zelk::platform::sjisToUtf8(sjis, zelk::platform::Unconvertible::Replace);
}
