// Test helper: write fixtures in readable UTF-8; SJ() turns them into the Shift-JIS bytes
// the program works with.
#pragma once
#include "platform/sjis.h"

#include <string>
#include <string_view>
#include <vector>

inline std::string SJ(std::string_view utf8) {
  return zelk::platform::utf8ToSjis(utf8, zelk::platform::Unconvertible::Replace);
}
inline std::string U8(std::string_view sjis) {
  return zelk::platform::sjisToUtf8(sjis, zelk::platform::Unconvertible::Replace);
}
// UTF-8 lines as Shift-JIS text, every line ended with CR LF.
inline std::string SJlines(const std::vector<std::string>& utf8Lines) {
  std::string out;
  for (const std::string& l : utf8Lines) out += SJ(l) + "\r\n";
  return out;
}
