// Character model, trimming, numbers and the string-table routines.
#include "textutil/textutil.h"

#include "support/sjis_literal.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

// Characters whose trail byte looks like ASCII: the traps of byte-wise code.
const std::string kTrail40 = "\x83\x40"; // "ァ", trail "@"
const std::string kTrail5C = "\x95\x5C"; // "表", trail "\"
const std::string kTrail72 = "\x83\x72"; // "ビ", trail "r"
// Followed by a byte 40h, this trail byte forms 81h 40h, the same pair as kWideBlank, so code that
// doesn't step from the start by whole characters sees a blank that isn't there.
const std::string kTrail81 = "\x8E\x81"; // "氏", trail 81h (a lead byte value)
const std::string kWideBlank = "\x81\x40";

TEST(CharModel, LengthsNeverSplitADoubleByteCharacter) {
  // Four bytes but three characters: the double-byte one starts at offset 1, and positions passed
  // to charLength are byte offsets.
  const std::string text = "a" + kTrail40 + "b";
  EXPECT_EQ(charLength(text, 0), 1u);
  EXPECT_EQ(charLength(text, 1), 2u);
  EXPECT_EQ(charCount(text), 3u);
  EXPECT_EQ(splitChars(text), (std::vector<std::string_view>{"a", kTrail40, "b"}));
  // A lone lead byte at the end counts as one character.
  EXPECT_EQ(charCount("a\x83"), 2u);
  EXPECT_EQ(charLength("a\x83", 1), 1u);

  // cut is the longest run of whole characters that fits in width bytes; fitted is that same run
  // filled up with ASCII blanks to exactly width bytes.
  struct Case {
    std::string text;
    size_t width;
    std::string cut, fitted;
  };
  // With "ab" plus a kanji and width 3, "a" and "b" use 2 bytes and the kanji would need bytes 3
  // and 4, so the cut stops at 2 and the field gets one blank.
  const Case cases[] = {
      {"abc", 5, "abc", "abc  "},
      {"ab" + kTrail40, 3, "ab", "ab "}, // the kanji would cross the end
      {"ab" + kTrail40, 4, "ab" + kTrail40, "ab" + kTrail40},
      {kTrail40 + kTrail40, 1, "", " "},
      {"abcdef", 0, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cutBytes(c.text, c.width), c.cut) << U8(c.text) << " " << c.width;
    EXPECT_EQ(fitField(c.text, c.width), c.fitted) << U8(c.text) << " " << c.width;
  }
}

TEST(CharModel, FindCharMatchesWholeCharactersOnly) {
  const size_t npos = std::string_view::npos;
  struct Case {
    std::string text, needle;
    size_t from, found;
  };
  // Results are byte offsets, not character counts: 95h 5Ch 5Ch skips the pair at 0 and finds the
  // lone "\" at 2. An empty needle is never found, unlike std::string::find, which would return 0.
  const Case cases[] = {
      {"ab" + kTrail40, "@", 0, npos}, // the trail byte of a double-byte character
      {kTrail5C + "\\", "\\", 0, 2},   // the "\\" after the character, not its trail
      {kTrail81 + kTrail40, kTrail40, 0, 2},
      {kTrail81 + kTrail40, "\x81\x83", 0, npos},                  // trail 81h and the next lead byte
      {"\x8E" + kTrail81.substr(1) + "\x40", "\x81\x40", 0, npos}, // the same bytes as a wide blank
      {"a" + kWideBlank + "a", "a", 1, 3},                         // from skips the first
      {"abc", "", 0, npos},
      {"", "a", 0, npos},
      {"r" + kTrail72 + "r", "r", 1, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findChar(c.text, c.needle, c.from), c.found) << c.text << " / " << c.needle;
    // containsChar takes no start offset, so only the cases searching from 0 can be compared with
    // it.
    if (c.from == 0) {
      EXPECT_EQ(containsChar(c.text, c.needle), c.found != npos) << c.text;
    }
  }
}

TEST(CharModel, UpperCasingTouchesOnlyAsciiLetters) {
  // The trail byte 72h equals "r"; changing it to 52h would turn the kanji into another character,
  // while the real "r" after it must become "R".
  EXPECT_EQ(toUpperAscii("abz AZ09_" + kTrail72 + "r"), "ABZ AZ09_" + kTrail72 + "R");
  EXPECT_EQ(toUpperAscii(SJ("ａｂｃ")), SJ("ａｂｃ")); // full-width letters stay
  EXPECT_TRUE(equalsIgnoreCase("cfg_start_abc", "CFG_START_ABC"));
  EXPECT_FALSE(equalsIgnoreCase("abc", "abcd"));
  // The two differ only in the trail byte, 72h against 52h, so folding case byte by byte would
  // wrongly call them equal.
  EXPECT_FALSE(equalsIgnoreCase(kTrail72, "\x83R"));
}

TEST(CharModel, TrimmingRemovesAsciiAndWideBlanks) {
  struct Case {
    std::string text, left, right, both;
  };
  // ASCII and wide blanks may be mixed in any order at an end, and blanks inside the remaining
  // text stay. Trimming on the right can't judge by the last two bytes alone, as the last case
  // shows.
  const Case cases[] = {
      {"  abc" + kWideBlank, "abc" + kWideBlank, "  abc", "abc"},
      {kWideBlank + " x " + kWideBlank + " ", "x " + kWideBlank + " ", kWideBlank + " x", "x"},
      {"   ", "", "", ""},
      {"", "", "", ""},
      // 8Eh 81h 40h is "氏" followed by "@", not a wide blank.
      {kTrail81 + "@", kTrail81 + "@", kTrail81 + "@", kTrail81 + "@"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(trimLeft(c.text), c.left) << U8(c.text);
    EXPECT_EQ(trimRight(c.text), c.right) << U8(c.text);
    EXPECT_EQ(trim(c.text), c.both) << U8(c.text);
  }
  // This variant knows ASCII blanks only, so it stops at the wide blank that trimRight would also
  // remove.
  EXPECT_EQ(trimRightAscii("ab" + kWideBlank + "  "), "ab" + kWideBlank);
  EXPECT_EQ(trimRightAscii("    "), "");
}

TEST(Numbers, TextAndParsing) {
  EXPECT_EQ(numberText(0), "0");
  EXPECT_EQ(numberText(2400), "2400");
  EXPECT_EQ(numberText(-5), "-5");

  struct Case {
    const char* text;
    bool ok;
    long value;
  };
  // Leading blanks are skipped, a sign must be followed directly by a digit, and whatever comes
  // after the digits is ignored. So "42abc" gives 42, but " - 1" fails.
  const Case cases[] = {
      {"9600", true, 9600}, {"   12", true, 12}, {"-7", true, -7},  {"+3", true, 3}, {"42abc", true, 42},
      {"", false, 0},       {"   ", false, 0},   {"abc", false, 0}, {"-", false, 0}, {" - 1", false, 0},
  };
  for (const Case& c : cases) {
    // A start value that no case yields shows whether a failed parse wrote to v.
    long v = 12345;
    EXPECT_EQ(parseNumber(c.text, v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.value : 12345) << '"' << c.text << '"'; // untouched on failure
  }
  long big = 0;
  ASSERT_TRUE(parseNumber("99999999999999999999999", big));
  EXPECT_GT(big, 0); // saturates, does not wrap
}

// Where the digits stopped: what a caller needs to tell "12" from "12x" or to read a fraction.
TEST(Numbers, EndOfTheDigits) {
  struct Case {
    const char* text;
    bool ok;
    size_t end;
  };
  // The end is reported on failure too, and counts skipped blanks and a sign: " 12.5" stops at
  // offset 3, the dot, while "-.5" fails at 1, just after the sign.
  const Case cases[] = {
      {"12", true, 2},   {" 12.5", true, 3}, {"-7x", true, 2}, {"+", false, 1},
      {"-.5", false, 1}, {"   ", false, 3},  {"", false, 0},   {"a1", false, 0},
  };
  for (const Case& c : cases) {
    long v = 0;
    size_t end = 99;
    EXPECT_EQ(parseNumber(c.text, v, &end), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(end, c.end) << '"' << c.text << '"';
  }
}

TEST(SFdev, SplitsAtFirstDotAfterRemovingBlanks) {
  struct Case {
    std::string name, cleaned, base, ext;
  };
  // Only ASCII blanks are removed, and a wide blank stays as part of the name. The first dot
  // splits, so "A.B.C" gives "A" and "B.C", and a leading dot leaves the base empty.
  const Case cases[] = {
      {"ABC .LZH", "ABC.LZH", "ABC", "LZH"},
      {"README", "README", "README", ""},
      {"A.B.C", "A.B.C", "A", "B.C"},
      {".PROFILE", ".PROFILE", "", "PROFILE"},
      {" a b c . t x t ", "abc.txt", "abc", "txt"},
      {kTrail40 + " " + kWideBlank + ".X", kTrail40 + kWideBlank + ".X", kTrail40 + kWideBlank, "X"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    // The name is cleaned in place, and the "old" values must be overwritten even where a part
    // comes out empty.
    std::string name = c.name, base = "old", ext = "old";
    S_FDEV(base, ext, name);
    EXPECT_EQ(name, c.cleaned) << U8(c.name);
    EXPECT_EQ(base, c.base) << U8(c.name);
    EXPECT_EQ(ext, c.ext) << U8(c.name);
  }
}

TEST(SSepara, SplitsAtEveryDelimiterCharacter) {
  struct Case {
    std::string text, delims;
    std::vector<std::string> fields;
  };
  // delims is a set of single characters, not one separator string: "; " splits at a semicolon and
  // at a blank. Each delimiter closes a field, so ",a," yields three, the outer two empty.
  const Case cases[] = {
      {"a,,b", ",", {"a", "", "b"}},
      {"a;b c", "; ", {"a", "b", "c"}},
      {",a,", ",", {"", "a", ""}},
      {"abc", ",", {"abc"}},
      {"x" + SJ("ー") + "y", SJ("ー"), {"x", "y"}},
      // "氏[" holds the byte pair 81h 5Bh ("ー") across two characters: no split.
      {kTrail81 + "[", SJ("ー"), {kTrail81 + "["}},
      {kTrail40 + "," + kTrail40, ",", {kTrail40, kTrail40}},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh table because fields are appended to what the entries hold. Fields
    // start at entry 1, and entry 0 stays empty.
    StringTable table(8);
    int count = -1;
    S_SEPARA(count, table, c.text, c.delims);
    ASSERT_EQ(count, static_cast<int>(c.fields.size())) << U8(c.text);
    for (size_t i = 0; i < c.fields.size(); ++i)
      EXPECT_EQ(table[i + 1], c.fields[i]) << U8(c.text) << " #" << i + 1;
    EXPECT_EQ(table[0], "");
  }
}

TEST(SSepara, EmptyTextLeavesTableAloneAndEntriesAreAppendedTo) {
  StringTable table{"", "keep"};
  int count = 9;
  S_SEPARA(count, table, "", ",");
  EXPECT_EQ(count, 0);
  EXPECT_EQ(table[1], "keep");

  S_SEPARA(count, table, "x", ",");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(table[1], "keepx"); // the caller clears the table, not the routine
}

TEST(SSepara, FieldBeyondTheTableIsFatal) {
  StringTable table(3); // entries 1 and 2
  int count = 0;
  EXPECT_NO_THROW(S_SEPARA(count, table, "a,b", ","));
  StringTable small(3);
  // The final comma opens a third, empty field that would belong in entry 3, and even an empty
  // field needs its entry.
  EXPECT_THROW(S_SEPARA(count, small, "a,b,", ","), FatalError);
}

TEST(SFind2, FindsFirstMatchingEntry) {
  const StringTable table{"unused", "XABY", "AB", "ab", "", "CD"};
  struct Case {
    std::string key;
    int first, last, ignoreCase, whole, result;
  };
  // The range includes both ends, and -1 means no match, also when first is beyond last. Without
  // whole, "AB" is found inside "XABY" at 1; with whole it must equal the entry, giving 2. An
  // empty key matches only as a whole, at the empty entry 4.
  const Case cases[] = {
      {"AB", 1, 5, 0, 0, 1},  {"AB", 1, 5, 0, 1, 2},  {"ab", 1, 5, 1, 1, 2},   {"ab", 1, 5, 0, 1, 3},
      {"ab", 1, 2, 0, 0, -1}, {"AB", 3, 5, 0, 0, -1}, {"xaby", 1, 5, 1, 1, 1}, {"", 1, 5, 0, 0, -1},
      {"", 1, 5, 0, 1, 4},    {"CD", 5, 5, 0, 1, 5},  {"AB", 3, 2, 0, 0, -1},
  };
  for (const Case& c : cases) {
    int result = 99;
    S_FIND2(table, c.key, c.first, c.last, c.ignoreCase, c.whole, result);
    EXPECT_EQ(result, c.result) << c.key << " " << c.first << ".." << c.last << " ic" << c.ignoreCase << " wm"
                                << c.whole;
  }
  int result = 0;
  // The table ends at entry 5, and "zz" occurs nowhere, so no match can end the search before
  // entry 6.
  EXPECT_THROW(S_FIND2(table, "zz", 1, 6, 0, 0, result), FatalError);
}

TEST(RemoveCharTest, RemovesWholeCharactersOnly) {
  struct Case {
    std::string text, ch, result;
  };
  // In the "\" case the bytes 5Ch at offset 2 and at the end go, while the one inside the kanji
  // stays. An empty ch removes nothing.
  const Case cases[] = {
      {"1,2,3", ",", "123"},
      {"a b" + kWideBlank + "c ", " ", "ab" + kWideBlank + "c"},
      {kTrail40 + "@" + kTrail40, "@", kTrail40 + kTrail40},
      {"C:\\" + kTrail5C + "\\", "\\", "C:" + kTrail5C},
      {"x" + kWideBlank + "y", kWideBlank, "xy"},
      {"abc", "", "abc"},
      {"\x82 x ", " ", "\x82 x"}, // a lead byte takes the byte after it, as everywhere
  };
  for (const Case& c : cases) EXPECT_EQ(RemoveChar(c.text, c.ch), c.result) << U8(c.text);
}

} // namespace
} // namespace zelk
