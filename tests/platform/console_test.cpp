// The console's planes: colour codes, console output, the raw escape road, block scrolls.
#include "platform/headless.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

using namespace zelk::platform;

namespace {

std::string row(const HeadlessConsole& c, int r) { return c.rowText(r); }
std::string pad(std::string s, size_t n = 80) { return s.append(n - s.size(), ' '); }

} // namespace

TEST(ConsoleColour, CodeGivesPc98Attribute) {
  struct Case {
    int code;
    std::uint8_t attr;
  };
  // colour bits in PC-98 order; reverse for code / 8 == 1 or 3, blink for 2 or 3
  const Case cases[] = {
      {7, 7 * 32 + 1},  {0, 1},           {2, 4 * 32 + 1},      {3, 5 * 32 + 1},
      {4, 2 * 32 + 1},  {5, 3 * 32 + 1},  {12, 2 * 32 + 1 + 4}, {20, 2 * 32 + 1 + 2},
      {29, 3 * 32 + 7}, {14, 6 * 32 + 5},
  };
  HeadlessConsole c;
  for (const auto& k : cases) {
    c.setColourCode(k.code);
    EXPECT_EQ(c.currentAttribute(), k.attr) << "code " << k.code;
  }
  c.setColourCode(12);
  c.setColourCode(32);
  c.setColourCode(-1);
  EXPECT_EQ(c.colourCode(), 12);
}

TEST(ConsoleWrite, WrapsAtColumn80AndScrollsAtTheBottom) {
  HeadlessConsole c(25);
  c.setCursor(1, 1);
  c.write("top");
  c.setCursor(25, 75);
  c.write("abcdefgh"); // 6 fit, then wrap at the bottom scrolls the screen
  EXPECT_EQ(row(c, 24), pad(std::string(74, ' ') + "abcdef"));
  EXPECT_EQ(row(c, 25), pad("gh"));
  EXPECT_EQ(c.cursorRow(), 25);
  EXPECT_EQ(c.cursorCol(), 3);
  EXPECT_NE(row(c, 1).substr(0, 3), "top"); // row 1 scrolled away
}

TEST(ConsoleWrite, LineEndsAndColourOfText) {
  HeadlessConsole c;
  c.setColourCode(14); // yellow reverse
  c.setCursor(3, 10);
  c.writeLine("ab");
  c.setColourCode(7);
  c.write("c");
  EXPECT_EQ(c.cursorRow(), 4);
  EXPECT_EQ(c.cursorCol(), 2);
  EXPECT_EQ(c.attrAt(3, 10), 6 * 32 + 5);
  EXPECT_EQ(c.attrAt(3, 12), kAttrWhite);
  EXPECT_EQ(c.attrAt(4, 1), kAttrWhite);
  EXPECT_EQ(row(c, 4), pad("c"));
}

TEST(ConsoleWrite, DoubleByteCharacterNeverSplitsAtTheRowEnd) {
  HeadlessConsole c;
  c.setCursor(5, 80);
  c.write(SJ("漢x"));
  EXPECT_EQ(c.planes().ch(5, 80), ' ');
  EXPECT_EQ(row(c, 6), pad(U8(SJ("漢")) + "x", 80 + 1)); // two cells, three UTF-8 bytes
  EXPECT_EQ(c.cursorCol(), 4);
}

// Text is stored a stretch at a time; the wraps must fall where character by character puts them.
TEST(ConsoleWrite, MixedTextWrapsWhereEachCharacterFalls) {
  struct Case {
    int col;
    std::string text;       // Shift-JIS
    std::string row1, row2; // from column 1, Shift-JIS, blank-padded
    int cursorCol;          // on row 2
  };
  std::string kanji40, kanji39;
  for (int k = 0; k < 40; ++k) kanji40 += SJ("漢");
  kanji39 = kanji40.substr(2);
  const Case cases[] = {
      {1, kanji40 + SJ("字"), kanji40, SJ("字"), 3},  // the row filled by pairs
      {2, kanji40, " " + kanji39 + " ", SJ("漢"), 3}, // the 40th would start in 80
      {78, "a" + SJ("漢") + "b", std::string(77, ' ') + "a" + SJ("漢"), "b", 2},
      {79, "a" + SJ("漢") + "b", std::string(78, ' ') + "a ", SJ("漢") + "b", 4},
      {77, "\x81 x" + SJ("字"), std::string(76, ' ') + "\x81 x ", SJ("字"), 3}, // a lead without trail
  };
  for (const auto& k : cases) {
    HeadlessConsole c;
    c.setCursor(1, k.col);
    c.write(k.text);
    EXPECT_EQ(c.rowBytes(1), pad(k.row1)) << "column " << k.col;
    EXPECT_EQ(c.rowBytes(2), pad(k.row2)) << "column " << k.col;
    EXPECT_EQ(c.cursorRow(), 2) << "column " << k.col;
    EXPECT_EQ(c.cursorCol(), k.cursorCol) << "column " << k.col;
  }
}

TEST(ConsoleWrite, OverwritingHalfACharacterLeavesNoOrphan) {
  struct Case {
    int col;
    std::string text;
    std::string expect;
  };
  // Row starts as "漢字ab" (cells 1-2, 3-4, 5, 6).
  const Case cases[] = {
      {1, "x", "x 字ab"},      // lead half of the first character
      {2, "x", " x字ab"},      // trail half
      {2, SJ("日"), " 日 ab"}, // both neighbours cut
      {4, "yz", "漢 yzb"},     // trail half of the second, then a single byte
      {5, SJ("本"), "漢字本"}, // two single bytes replaced
  };
  for (const auto& k : cases) {
    HeadlessConsole c;
    c.setCursor(1, 1);
    c.write(SJ("漢字ab"));
    c.setCursor(1, k.col);
    c.write(k.text);
    // byte-exact: the cut half became a blank, no lone lead or trail byte stays behind
    const std::string want = SJ(k.expect);
    EXPECT_EQ(c.rowBytes(1).substr(0, want.size()), want) << "column " << k.col;
  }
}

TEST(ConsoleRaw, KeyBarLabelSequence) {
  HeadlessConsole c(25);
  c.writeRaw("\x1b[24;5f\x1b[47mLABEL1\n\r$ignored");
  EXPECT_EQ(row(c, 24).substr(4, 6), "LABEL1");
  EXPECT_EQ(c.attrAt(24, 4), kAttrWhite);
  for (int col = 5; col <= 10; ++col) EXPECT_EQ(c.attrAt(24, col), kAttrWhite | kAttrReverse) << col;
  EXPECT_EQ(c.cursorRow(), 25);
  EXPECT_EQ(c.cursorCol(), 1);
  EXPECT_EQ(row(c, 24).find("ignored"), std::string::npos);
  EXPECT_EQ(row(c, 25).find("ignored"), std::string::npos);

  // ESC [37m returns to white; the console colour code plays no part on this road
  c.setColourCode(2);
  c.writeRaw("\x1b[1;1f\x1b[37m\n\rxy$");
  EXPECT_EQ(c.cursorRow(), 2);
  EXPECT_EQ(c.attrAt(2, 1), kAttrWhite);
  EXPECT_EQ(row(c, 2).substr(0, 2), "xy");
}

TEST(ConsoleRaw, RowsBeyond25AndLineFeedAtTheBottom) {
  HeadlessConsole c(30);
  c.setCursor(1, 1);
  c.write("first");
  c.writeRaw("\x1b[29;3fbar\n\r$");
  EXPECT_EQ(row(c, 29), pad("  bar"));
  EXPECT_EQ(c.cursorRow(), 30);
  c.writeRaw("\x1b[30;1fend\n\r$"); // LF on the last row scrolls the screen
  EXPECT_EQ(row(c, 29), pad("end"));
  EXPECT_EQ(row(c, 28), pad("  bar"));
  EXPECT_EQ(row(c, 30), pad(""));
  EXPECT_EQ(row(c, 1).substr(0, 5), "     ");
}

TEST(ConsoleScroll, BlockMovesByOneRowAndKeepsTheOpenedRow) {
  for (bool up : {false, true}) {
    HeadlessConsole c(25);
    for (int r = 1; r <= 25; ++r) {
      c.setCursor(r, 1);
      c.setColourCode(r % 8);
      c.write("row" + std::to_string(r));
    }
    const std::uint8_t a3 = c.attrAt(3, 1), a4 = c.attrAt(4, 1), a21 = c.attrAt(21, 1), a22 = c.attrAt(22, 1);
    c.scrollBlock(3, 20, up);
    if (!up) {
      EXPECT_EQ(row(c, 3), pad("row3")); // kept, the caller draws it anew
      EXPECT_EQ(row(c, 4), pad("row3"));
      EXPECT_EQ(row(c, 22), pad("row21"));
      EXPECT_EQ(c.attrAt(22, 1), a21);
      EXPECT_EQ(c.attrAt(3, 1), a3);
    } else {
      EXPECT_EQ(row(c, 3), pad("row4"));
      EXPECT_EQ(row(c, 21), pad("row22"));
      EXPECT_EQ(row(c, 22), pad("row22")); // kept
      EXPECT_EQ(c.attrAt(3, 1), a4);
      EXPECT_EQ(c.attrAt(22, 1), a22);
    }
    EXPECT_EQ(row(c, 2), pad("row2"));
    EXPECT_EQ(row(c, 23), pad("row23"));
  }
}

TEST(ConsoleClear, BlanksEverythingAndResetsColourAndCursor) {
  HeadlessConsole c(30);
  c.setColourCode(12);
  c.setCursor(28, 40);
  c.write(SJ("漢字"));
  c.clear();
  EXPECT_EQ(c.colourCode(), 7);
  EXPECT_EQ(c.cursorRow(), 1);
  EXPECT_EQ(c.cursorCol(), 1);
  EXPECT_EQ(c.rowBytes(28), std::string(80, ' '));
  EXPECT_EQ(c.rowColours(28), std::string(80, 'w'));
}
