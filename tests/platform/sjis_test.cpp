#include "platform/sjis.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <iconv.h>
#include <string>

using namespace zelk::platform;

namespace {

struct Pair {
  const char* sjis;
  const char* utf8;
};

// Round trips both ways, byte-exact.
const Pair kPairs[] = {
    {"ABC \\~", "ABC \\~"},
    {"\x82\xA0\x82\xA2", "あい"},
    {"\xB1\xDF", "ｱﾟ"},                     // half-width katakana stay one byte each
    {"\x87\x40\x87\x54\x87\x5F", "①Ⅰ㍉"},   // NEC row 13
    {"\xFA\x5C", "纊"},                     // IBM extension
    {"\x81\x60\x81\x7C\x81\x5F", "～－＼"}, // wave dash, minus and backslash as CP932 has them
    {"\x81\xA1\x81\xA0\x84\x9F\x84\xAA", "■□─━"},
};

TEST(Sjis, ConvertsBothWays) {
  for (const auto& p : kPairs) {
    EXPECT_EQ(sjisToUtf8(p.sjis), p.utf8) << p.utf8;
    EXPECT_EQ(utf8ToSjis(p.utf8), p.sjis) << p.utf8;
  }
}

// Characters with two Shift-JIS codes read from either; written as the preferred one.
TEST(Sjis, DuplicateCodesWriteThePreferredForm) {
  EXPECT_EQ(sjisToUtf8("\x87\x9C\xED\x40"), "∪纊");
  EXPECT_EQ(utf8ToSjis("∪纊"), "\x81\xBE\xFA\x5C");
}

TEST(Sjis, UnconvertiblePolicy) {
  struct Case {
    std::string in;
    std::string replaced;
    std::string kept;
  };
  // Shift-JIS to UTF-8: undefined pair, lone byte 80h, lead byte at the end.
  const Case toU8[] = {
      {"A\x85\x40Z", "A\xEF\xBF\xBDZ", "A\x85\x40Z"},
      {"\x80"
       "A",
       "\xEF\xBF\xBD"
       "A",
       "\x80"
       "A"},
      {"A\x82", "A\xEF\xBF\xBD", "A\x82"},
      {"\x82\x0A", "\xEF\xBF\xBD\n", "\x82\n"}, // bad trail byte: only the lead is consumed
  };
  for (const auto& c : toU8) {
    EXPECT_EQ(sjisToUtf8(c.in, Unconvertible::Replace), c.replaced);
    EXPECT_EQ(sjisToUtf8(c.in, Unconvertible::KeepBytes), c.kept);
  }
  // UTF-8 to Shift-JIS: a character without a Shift-JIS form, invalid bytes.
  const Case toSj[] = {
      {"a\xF0\x9F\x98\x80"
       "b",
       "a?b",
       "a\xF0\x9F\x98\x80"
       "b"}, // emoji
      {"\xFF\xE3\x81\x82", "?\x82\xA0", "\xFF\x82\xA0"},
      {"\xE3\x81", "?", "\xE3\x81"}, // truncated sequence: one replacement
      {"\xE3\x81"
       "A",
       "?A",
       "\xE3\x81"
       "A"},
  };
  for (const auto& c : toSj) {
    EXPECT_EQ(utf8ToSjis(c.in, Unconvertible::Replace), c.replaced);
    EXPECT_EQ(utf8ToSjis(c.in, Unconvertible::KeepBytes), c.kept);
  }
}

TEST(Sjis, LongTextCrossesBufferBoundaries) {
  std::string sj, u8;
  for (int i = 0; i < 5000; ++i) {
    sj += "\x82\xA0"
          "A\xB1";
    u8 += "あAｱ";
  }
  EXPECT_EQ(sjisToUtf8(sj), u8);
  EXPECT_EQ(utf8ToSjis(u8), sj);
}

// The oracle: iconv over the whole text, a refused character replaced as it was refused
// (a valid lead and trail byte pair as one, anything else byte by byte).
std::string iconvToUtf8(const std::string& sjis) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  std::string out;
  size_t at = 0;
  while (at < sjis.size()) {
    char* src = const_cast<char*>(sjis.data() + at);
    size_t left = sjis.size() - at;
    char buf[64];
    char* dst = buf;
    size_t room = sizeof buf;
    const size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<size_t>(dst - buf));
    at = sjis.size() - left;
    if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    const auto b = [&](size_t k) { return static_cast<unsigned char>(sjis[k]); };
    const bool pair = at + 1 < sjis.size() && isLeadByte(b(at)) && b(at + 1) >= 0x40 && b(at + 1) <= 0xFC &&
                      b(at + 1) != 0x7F;
    out += "\xEF\xBF\xBD";
    at += pair ? 2 : 1;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  return out;
}

TEST(Sjis, EveryOneAndTwoByteSequenceConvertsAsIconvDoes) {
  for (int first = 0x80; first <= 0xFF; ++first) {
    for (int second = 0; second <= 0xFF; ++second) {
      const std::string text = std::string("A") + static_cast<char>(first) + static_cast<char>(second) + "Z";
      ASSERT_EQ(sjisToUtf8(text), iconvToUtf8(text)) << std::hex << first << " " << second;
    }
  }
}

TEST(Sjis, EveryCharacterConvertsToShiftJisAsIconvDoes) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  for (unsigned cp = 1; cp < 0x10400; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string ch = utf8Of(cp);
    std::string expected = "A";
    char* src = const_cast<char*>(ch.data());
    size_t left = ch.size();
    char buf[8];
    char* dst = buf;
    size_t room = sizeof buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1))
      expected += "?";
    else
      expected.append(buf, static_cast<size_t>(dst - buf));
    expected += "Z";
    ASSERT_EQ(utf8ToSjis("A" + ch + "Z"), expected) << std::hex << cp;
  }
  iconv_close(cd);
}

TEST(Sjis, ValidUtf8) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"abc", true},
      {"あ€\xF0\x9F\x98\x80", true},
      {"\xC0\xAF", false},         // overlong
      {"\xED\xA0\x80", false},     // surrogate
      {"\xE3\x81", false},         // truncated
      {"\x82\xA0", false},         // Shift-JIS bytes
      {"\xF4\x90\x80\x80", false}, // beyond U+10FFFF
  };
  for (const auto& [bytes, valid] : cases) EXPECT_EQ(isValidUtf8(bytes), valid) << bytes;
}

} // namespace
