// Shift-JIS (with the NEC PC-98 extras) <-> UTF-8. Texts inside the program are Shift-JIS bytes;
// the host's file names and the terminal speak UTF-8.
#pragma once
#include <cstdint>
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

// The one UTF-8 character at the start of utf8, as utf8ToSjis converts it within a text:
// appends its Shift-JIS form ("?" when it has none) and returns its length in utf8; 0 (and
// nothing appended) when it is not a well-formed character of one to three bytes.
size_t appendSjisOfUtf8Char(std::string_view utf8, std::string& out);

// Strict UTF-8 to Shift-JIS: false at the first byte sequence that is not UTF-8 or has no
// Shift-JIS form; badOffset is then its offset in utf8 and badLength its length.
bool utf8ToSjisStrict(std::string_view utf8, std::string& sjis, size_t& badOffset, size_t& badLength);

// Between UTF-8 and another code set that iconv knows by name (codesetKnown). To it,
// unconvertible characters become "?"; from it, false at the first invalid sequence (its
// offset in badOffset).
bool codesetKnown(const std::string& codeset);
std::string utf8ToCodeset(const std::string& codeset, std::string_view utf8);
bool codesetToUtf8(const std::string& codeset, std::string_view in, std::string& utf8, size_t& badOffset);

// The UTF-8 form of one code point appended to out (nothing when it is past U+10FFFF).
void appendUtf8(std::uint32_t cp, std::string& out);
inline std::string utf8Of(std::uint32_t cp) {
  std::string s;
  appendUtf8(cp, s);
  return s;
}
// The code point of the UTF-8 character utf8 starts with, of the length its first byte says
// (the bytes after it are not checked); 0 when utf8 is empty, U+FFFD when that first byte starts
// no character or the bytes run out.
std::uint32_t firstCodePoint(std::string_view utf8);

// "U+2460" for one well-formed UTF-8 character.
std::string codePointName(std::string_view utf8Char);

// True when the bytes are valid UTF-8.
bool isValidUtf8(std::string_view bytes);
// As isValidUtf8, but a sequence cut short by the end of the bytes still counts as valid (a
// file captured while a character was being written).
bool isValidUtf8Prefix(std::string_view bytes);

} // namespace zelk::platform
