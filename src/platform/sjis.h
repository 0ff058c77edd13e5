// Shift-JIS (with the NEC PC-98 extras) <-> UTF-8. Texts inside the program are Shift-JIS bytes;
// the host's file names and the terminal speak UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace zelk::platform {

// What to do with a character that has no counterpart in the target encoding.
enum class Unconvertible {
  Replace,   // put "?" (to Shift-JIS) or U+FFFD (to UTF-8) in its place
  KeepBytes, // copy the offending bytes unchanged (file names: raw bytes round-trip)
};

inline bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

std::string sjisToUtf8(std::string_view sjis, Unconvertible policy = Unconvertible::Replace);
std::string utf8ToSjis(std::string_view utf8, Unconvertible policy = Unconvertible::Replace);

// True when the bytes are valid UTF-8.
bool isValidUtf8(std::string_view bytes);

} // namespace zelk::platform
