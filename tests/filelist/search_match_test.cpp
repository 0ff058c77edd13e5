// The list search's matcher against the rules it was first written by: the same entries must
// match, whichever way the entry text comes (whole, in two parts, through one reused pattern).
#include "entrylist/entrylist.h"
#include "support/sjis_literal.h"
#include "textutil/textutil.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using namespace zelk;

// ---- The first rules, kept as they were: keys built for every comparison -----------------------
namespace first {

const std::string& wideAscii() {
  static const std::string table =
      sjis("！＂＃＄％＆＇（）＊＋，－．／０１２３４５６７８９：；＜＝＞？＠ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯ"
           "ＰＱＲＳＴＵＶＷＸＹＺ［＼］＾＿｀ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝～");
  return table;
}

const std::string& wideKana() {
  static const std::string table =
      sjis("。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホ"
           "マミムメモヤユヨラリルレロワン゛゜");
  return table;
}

std::string wideAt(const std::string& table, size_t index) {
  if (2 * index + 2 > table.size()) return {};
  return table.substr(2 * index, 2);
}

bool joinSoundMark(unsigned char base, unsigned char mark, std::string& wide) {
  static const std::string vu = sjis("ヴ");
  if (mark == 0xDE && base == 0xB3) {
    wide = vu;
    return true;
  }
  int step = 0;
  if (mark == 0xDE && ((base >= 0xB6 && base <= 0xC4) || (base >= 0xCA && base <= 0xCE))) step = 1;
  if (mark == 0xDF && base >= 0xCA && base <= 0xCE) step = 2;
  if (step == 0) return false;
  std::string w = wideAt(wideKana(), base - 0xA1u);
  if (w.size() != 2) return false;
  w[1] = static_cast<char>(static_cast<unsigned char>(w[1]) + step);
  wide = w;
  return true;
}

std::string SearchKey(std::string_view text) {
  std::string key;
  for (char c : text)
    if (c != ' ') key += c;
  return toUpperAscii(key);
}

std::string WideSearchKey(std::string_view text) {
  std::string key = SearchKey(text);
  std::string wide;
  for (size_t pos = 0; pos < key.size();) {
    size_t len = charLength(key, pos);
    auto c = static_cast<unsigned char>(key[pos]);
    if (len == 1 && c >= 0x21 && c <= 0x7E) {
      wide += wideAt(wideAscii(), c - 0x21u);
    } else if (len == 1 && c >= 0xA1 && c <= 0xDF) {
      std::string joined;
      if (pos + 1 < key.size() && joinSoundMark(c, static_cast<unsigned char>(key[pos + 1]), joined)) {
        wide += joined;
        pos += 2;
        continue;
      }
      wide += wideAt(wideKana(), c - 0xA1u);
    } else {
      wide.append(key, pos, len);
    }
    pos += len;
  }
  return wide;
}

bool SearchMatches(std::string_view entryText, std::string_view searchText) {
  if (SearchKey(searchText).empty()) return true;
  if (findChar(SearchKey(entryText), SearchKey(searchText)) != std::string::npos) return true;
  return findChar(WideSearchKey(entryText), WideSearchKey(searchText)) != std::string::npos;
}

} // namespace first

// The entry given to a pattern cut at every place, as the global search gives two fields.
void expectSameEverySplit(entrylist::SearchPattern& pattern, const std::string& entry, bool hit) {
  for (size_t cut = 0; cut <= entry.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    ASSERT_EQ(pattern.matches(std::string_view(entry).substr(0, cut), std::string_view(entry).substr(cut)),
              hit);
  }
}

TEST(SearchMatcher, TrickyShiftJisLikeTheFirstRules) {
  const std::string lone = "\x83"; // a lead byte with no trail byte after it
  struct Case {
    std::string entry, text;
    bool hit;
  } cases[] = {
      {SJ("LZH 解凍"), "lzh", true},
      {SJ("ＬＺＨ 解凍"), "lzh", true}, // full-width entry, half-width text
      {"LZH", SJ("ｌｚｈ"), false},     // a full-width small letter is not made a capital
      {SJ("ｌｚｈ"), SJ("ｌｚｈ"), true},
      {SJ("ﾃﾄﾘｽ"), SJ("テトリス"), true}, // half-width kana, full-width text
      {SJ("ガイド"), SJ("ｶﾞｲﾄﾞ"), true},
      {SJ("ｶﾞｲﾄﾞ"), SJ("ｶ"), true}, // the key holds ｶ before ﾞ, though its wide key does not
      {SJ("ガイド"), SJ("ｶ"), false},
      {SJ("ｶﾞ"), SJ("ﾞ"), true}, // the mark alone, as a byte of the key
      {SJ("ガ"), SJ("ﾞ"), false},
      {SJ("ﾞ"), SJ("゛"), true},   // a mark alone is one in its full-width form
      {SJ("ｶﾞ"), SJ("゛"), false}, // but not once the kana before it took it
      {SJ("ｶ ﾞ"), SJ("ガ"), true}, // a blank between kana and mark is dropped first
      {SJ("ｳﾞｧ"), SJ("ヴァ"), true},
      {SJ("ﾊﾟｽﾞﾙ"), SJ("パズル"), true},
      {SJ("パズル"), SJ("ﾊｽﾙ"), false},
      {SJ("アB"), "AB", false}, // ア is 83h 41h: its trail byte is no "A"
      {SJ("アB"), "B", true},
      {SJ("表示"), "\\", false}, // 表 is 95h 5Ch
      {SJ("表示"), SJ("＼"), false},
      {SJ("C:\\DOS"), SJ("＼ＤＯＳ"), true},
      {SJ("ア"), lone, true}, // a text ending in a lone lead byte meets the lead of a character
      {SJ("ｱ"), lone, true},  // and of a wide form: ｱ is ア there
      {"A", lone, false},
      {"A" + lone, lone, true},                                 // the entry's own lone lead byte at its end
      {lone + " A", SJ("ア"), true},                            // the blank goes first: 83h and "A" make ア
      {std::string("\x80\xA0\xFD"), std::string("\xA0"), true}, // bytes that are no characters
      {"abc", "", true},                                        // the empty text is in every entry
      {"abc", "   ", true},
      {"", "a", false},
      {"   ", "a", false},
      {"A", "A ", true},
      {SJ("ーｰ"), SJ("ｰー"), true},
      {SJ("１２３"), "23", true},
      {SJ("LＺH"), "lzh", true}, // a full-width letter where the key differs
      {SJ("LZＨ"), "lzx", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.entry) + " / " + U8(c.text));
    ASSERT_EQ(first::SearchMatches(c.entry, c.text), c.hit); // the table says what the first rules say
    EXPECT_EQ(entrylist::SearchMatches(c.entry, c.text), c.hit);
    entrylist::SearchPattern pattern(c.text);
    expectSameEverySplit(pattern, c.entry, c.hit);
  }
}

// Texts and entries made of the given characters, every pair compared through one pattern per
// text, so that the buffers it reuses are reused. Both kinds of answer must come often enough to
// mean something.
void expectGeneratedLikeTheFirstRules(const std::vector<std::string>& pieces, size_t entryMost,
                                      size_t textMost) {
  std::mt19937 rng(23);
  const auto make = [&](size_t most) {
    std::string text;
    for (size_t n = rng() % (most + 1); n > 0; --n) text += pieces[rng() % pieces.size()];
    return text;
  };
  std::vector<std::string> entries;
  for (int i = 0; i < 300; ++i) entries.push_back(make(entryMost));
  int hits = 0;
  for (int t = 0; t < 300; ++t) {
    const std::string text = make(textMost);
    entrylist::SearchPattern pattern(text);
    for (const std::string& entry : entries) {
      const bool hit = first::SearchMatches(entry, text);
      hits += hit ? 1 : 0;
      const size_t cut = entry.size() / 2;
      ASSERT_EQ(pattern.matches(std::string_view(entry).substr(0, cut), std::string_view(entry).substr(cut)),
                hit)
          << "entry " << testing::PrintToString(entry) << " text " << testing::PrintToString(text);
    }
  }
  EXPECT_GT(hits, 300 * 300 / 20);
  EXPECT_LT(hits, 300 * 300 * 19 / 20);
}

TEST(SearchMatcher, GeneratedTextsLikeTheFirstRules) {
  // The characters where the rules have edges.
  expectGeneratedLikeTheFirstRules({"A",      "a",      "Z",      "1",      "\\",     "~",      " ",
                                    "  ",     SJ("Ａ"), SJ("ａ"), SJ("＼"), SJ("ア"), SJ("表"), SJ("ｱ"),
                                    SJ("ｶ"),  SJ("ﾊ"),  SJ("ｳ"),  SJ("ﾞ"),  SJ("ﾟ"),  SJ("カ"), SJ("ガ"),
                                    SJ("パ"), SJ("ヴ"), SJ("ｰ"),  SJ("ー"), "\x83",   "\x81",   "\x80",
                                    "\xA0",   "\xFD",   "\t"},
                                   7, 3);
  // Letters in both widths and cases: longer texts that agree with an entry for a while.
  expectGeneratedLikeTheFirstRules({"A", "a", "B", SJ("Ａ"), SJ("Ｂ"), SJ("ａ"), " "}, 8, 4);
}

} // namespace
