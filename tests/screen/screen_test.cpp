// The text-screen layer on the headless planes: geometry, positioned output, colours,
// attributes, block scrolls, the cursor-row highlight and the fixed furniture.
#include "screen/screen.h"

#include "platform/headless.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

using platform::HeadlessConsole;

// scr is built from con, so con has to stay declared before it. The constructor body reads the
// geometry before the test body starts.
struct ScreenTest : ::testing::Test {
  explicit ScreenTest(int rows = 25) : con(rows), scr(con) { DetectScreenRows(scr); }
  HeadlessConsole con;
  Screen scr;
};

// Thirty rows give the tests rows past 25, which PrintAt reaches by raw output.
struct Screen30Test : ScreenTest {
  Screen30Test() : ScreenTest(30) {}
};

TEST(GeometryTest, FollowsTheConsoleWithAtLeast25Rows) {
  struct Case {
    int consoleRows, rows, listRows, statusRow, keyBarRow, below;
  };
  // The expected numbers hang on the row count: with 30 rows the list has 30 - 5 = 25, the status
  // row is 28, the key bar row 29, and 25 - 10 = 15 rows lie below the cursor. A console of 20
  // rows counts as 25.
  for (Case c : {Case{25, 25, 20, 23, 24, 10}, Case{30, 30, 25, 28, 29, 15}, Case{20, 25, 20, 23, 24, 10}}) {
    HeadlessConsole con(c.consoleRows);
    Screen scr(con);
    DetectScreenRows(scr);
    EXPECT_EQ(scr.ScreenRows, c.rows) << c.consoleRows;
    EXPECT_EQ(scr.ListRows, c.listRows) << c.consoleRows;
    EXPECT_EQ(scr.StatusRow, c.statusRow) << c.consoleRows;
    EXPECT_EQ(scr.KeyBarRow, c.keyBarRow) << c.consoleRows;
    EXPECT_EQ(scr.RowsBelowCursor, c.below) << c.consoleRows;
    // For the 20-row console this holds only if the console itself has grown to 25.
    EXPECT_GE(con.rows(), scr.ScreenRows); // every row of the geometry can be written
  }
}

// After a height change the geometry follows at the next whole screen or the next key, never
// below 25 rows.
TEST(GeometryTest, FollowsAHeightChangeAtTheNextClearOrKey) {
  HeadlessConsole con(35);
  Screen scr(con);
  DetectScreenRows(scr);
  con.changeRows(20);
  ClearScreen(scr);
  EXPECT_EQ(scr.ScreenRows, 25);
  EXPECT_EQ(scr.KeyBarRow, 24);
  con.type("<rows 40>");
  // The script holds a height change and no key, so InKey comes back empty and still has to
  // refresh the geometry.
  EXPECT_EQ(InKey(scr), "");
  EXPECT_EQ(scr.ScreenRows, 40);
  EXPECT_EQ(scr.ListRows, 35);
  EXPECT_EQ(con.rows(), 40);
}

TEST_F(ScreenTest, PrintAtUsesTheConsoleColourOnThePlainRows) {
  S_COLOR(scr, 2, 0);
  PrintAt(scr, 5, 3, "abc");
  // Text positions count from 0 and columns from 1, so column 5 is index 4. The colour slice
  // covers columns 4 to 8: just the three written cells are red.
  EXPECT_EQ(con.rowText(3).substr(0, 8), "    abc ");
  EXPECT_EQ(con.rowColours(3).substr(3, 5), "wrrrw");
  EXPECT_EQ(con.cursorRow(), 3);
  EXPECT_EQ(con.cursorCol(), 8); // no line end
}

TEST_F(Screen30Test, PrintAtBeyondRow25GoesByTheRawRoad) {
  S_COLOR(scr, 2, 0);
  // The text takes 2 + 2 * 2 = 6 columns from column 3, but each kanji is three bytes in the UTF-8
  // of rowText; hence 10 bytes of text and six colour cells.
  PrintAt(scr, 3, 27, SJ("ab漢字"));
  EXPECT_EQ(con.rowText(27).substr(0, 10), U8("  ab") + "漢字");
  // The raw road writes in its own white, and ends with LF CR.
  EXPECT_EQ(con.rowColours(27).substr(2, 6), "wwwwww");
  EXPECT_EQ(con.cursorRow(), 28);
  EXPECT_EQ(con.cursorCol(), 1);
}

TEST_F(Screen30Test, DollarInRawTextIsShownNotCut) {
  // The DOS string output call stops at "$", so text sent that way would end after the a.
  PrintAt(scr, 1, 26, "a$b$$c");
  EXPECT_EQ(con.rowText(26).substr(0, 7), "a$b$$c ");
}

TEST_F(Screen30Test, FullRowNearTheBottomDoesNotScrollTheScreen) {
  PrintAt(scr, 1, 1, "title");
  // Eighty characters reach the last column, where a wrap or line end could push the whole screen
  // up; the title on row 1 shows whether that happened.
  PrintAt(scr, 1, 29, std::string(80, 'x'));
  PrintAt(scr, 1, 30, "last");
  EXPECT_EQ(con.rowText(1).substr(0, 5), "title");
  EXPECT_EQ(con.rowText(29), std::string(80, 'x'));
  EXPECT_EQ(con.rowText(30).substr(0, 5), "last ");
}

TEST_F(Screen30Test, ClearScreenBlanksEveryRowAndSetsWhite) {
  for (int row = 1; row <= 30; ++row) PrintAt(scr, 1, row, "x");
  S_COLOR(scr, 6, 1);
  ClearScreen(scr);
  for (int row = 1; row <= 30; ++row) EXPECT_EQ(con.rowText(row), std::string(80, ' ')) << row;
  EXPECT_EQ(con.colourCode(), 7);
}

TEST_F(ScreenTest, SColorConvertsToConsoleOrderAndIgnoresBadValues) {
  struct Case {
    int colour, attribute, code;
  };
  // The console code swaps the bits worth 2 and 4 in the colour and adds 8 for each attribute
  // step: colour 2 becomes 4, and with attribute 1 that gives 4 + 8 = 12.
  for (Case c : {Case{2, 1, 12}, Case{4, 0, 2}, Case{3, 0, 5}, Case{5, 3, 27}, Case{7, 0, 7}, Case{6, 2, 22},
                 Case{1, 0, 1}}) {
    S_COLOR(scr, c.colour, c.attribute);
    EXPECT_EQ(con.colourCode(), c.code) << c.colour << "," << c.attribute;
  }
  // Code 12 serves as a marker. Each pair below has one value just outside 0 to 7 or 0 to 3, and
  // the call must then change nothing, not even the half that is valid.
  S_COLOR(scr, 2, 1);
  for (auto [colour, attribute] : {std::pair{8, 0}, {3, 4}, {-1, 0}, {0, -1}}) {
    S_COLOR(scr, colour, attribute);
    EXPECT_EQ(con.colourCode(), 12) << colour << "," << attribute;
  }
}

TEST_F(ScreenTest, SAtriPaintsTheRectangleOnlyAndClipsAtTheEdges) {
  // The corners come as column, row, column, row: columns 3 to 5 on rows 4 to 6. The loop also
  // looks at rows 3 and 7 to catch spilling.
  S_ATRI(scr, 3, 4, 5, 6, 2, 5);
  for (int row = 3; row <= 7; ++row)
    EXPECT_EQ(con.rowColours(row).substr(0, 6), (row >= 4 && row <= 6) ? "wwRRRw" : "wwwwww") << row;
  // An attribute byte is colour * 32 + attribute, here 69 at row 5, column 4.
  EXPECT_EQ(con.attrAt(5, 4), 2 * 32 + 5);
  S_ATRI(scr, 78, 24, 90, 40, 6, 1); // reaches past the screen: only the cells inside
  EXPECT_EQ(con.rowColours(25).substr(76), "wyyy");
}

TEST_F(ScreenTest, SCgetReadsTheCharacterPlaneByteWise) {
  PrintAt(scr, 1, 5, SJ("a漢b"));
  EXPECT_EQ(S_CGET(scr, 1, 5, 5), SJ("a漢b") + " ");
  EXPECT_EQ(S_CGET(scr, 3, 5, 1), SJ("漢").substr(1, 1)); // the trail byte alone
  EXPECT_EQ(S_CGET(scr, 79, 5, 4), "    ");               // beyond column 80: blanks
}

TEST_F(ScreenTest, BlockScrollsMoveOneRowInsideTheBlock) {
  // Gives each row its own text, and column 1 an attribute taken from the row number, so a shift
  // by one row shows in both planes. The % 8 keeps the colour within 0 to 7.
  auto fill = [&] {
    for (int row = 1; row <= 25; ++row) {
      PrintAt(scr, 1, row, "row" + std::to_string(row));
      S_ATRI(scr, 1, row, 1, row, row % 8, 1);
    }
  };
  fill();
  // The arguments are the first row and the height: rows 3 to 22. Rows 3 to 21 move down one, so
  // the old row 22 is lost and row 3 stands twice.
  ScrollBlockDown(scr, 3, 20);
  EXPECT_EQ(con.rowText(3).substr(0, 5), "row3 "); // keeps its content
  EXPECT_EQ(con.rowText(4).substr(0, 5), "row3 ");
  EXPECT_EQ(con.rowText(22).substr(0, 5), "row21");
  EXPECT_EQ(con.rowText(23).substr(0, 5), "row23"); // outside the block
  EXPECT_EQ(con.attrAt(22, 1), 21 % 8 * 32 + 1);    // attributes move too

  fill();
  // Here rows 4 to 22 move up one: the old row 3 is lost and row 22 stands twice.
  ScrollBlockUp(scr, 3, 20);
  EXPECT_EQ(con.rowText(2).substr(0, 5), "row2 ");
  EXPECT_EQ(con.rowText(3).substr(0, 5), "row4 ");
  EXPECT_EQ(con.rowText(21).substr(0, 5), "row22");
  EXPECT_EQ(con.rowText(22).substr(0, 5), "row22"); // keeps its content
  EXPECT_EQ(con.attrAt(3, 1), 4 * 32 + 1);
}

TEST(SCountTest, StepsTowardsLastAndWraps) {
  struct Case {
    int first, last;
    std::vector<int> run;
  };
  // The two ends fix the direction: 5 to 2 counts down and wraps from 2 to 5, and equal ends leave
  // the value where it is.
  for (const Case& c : {Case{1, 3, {1, 2, 3, 1, 2}}, Case{5, 2, {5, 4, 3, 2, 5}}, Case{4, 4, {4, 4}}}) {
    int value = c.run[0];
    for (size_t i = 1; i < c.run.size(); ++i) {
      S_COUNT(value, c.first, c.last);
      EXPECT_EQ(value, c.run[i]) << c.first << ".." << c.last << " step " << i;
    }
  }
}

TEST_F(ScreenTest, HighlightCursorRowPaintsRow12) {
  struct Case {
    bool on;
    int colour;
    const char* cells;
  };
  for (Case c : {Case{true, 7, "WWW"}, Case{true, 6, "YYY"}, Case{true, 2, "RRR"}, Case{false, 6, "www"},
                 Case{false, 1, "www"}}) {
    // When switching off, the colour serves only the failure message. The second switch-off meets
    // a row that is already plain.
    if (c.on)
      HighlightCursorRowIn(scr, c.colour);
    else
      HighlightCursorRow(scr, false);
    EXPECT_EQ(con.rowColours(12).substr(0, 3), c.cells) << c.on << c.colour;
    EXPECT_EQ(con.rowColours(12)[79], c.cells[0]);
    EXPECT_EQ(con.rowColours(11)[0], 'w');
  }
  HighlightCursorRow(scr, true); // white unless told
  EXPECT_EQ(con.rowColours(12)[0], 'W');
}

TEST_F(ScreenTest, ReadShiftStateAnswersForThePendingKey) {
  // <S> marks b as typed with Shift. Asking must not use up a key, since InKey still has to return
  // a and then b.
  con.type("a<S>b");
  EXPECT_FALSE(ReadShiftState(scr));
  EXPECT_EQ(InKey(scr), "a");
  EXPECT_TRUE(ReadShiftState(scr));
  EXPECT_EQ(InKey(scr), "b");
}

// ---- Furniture ------------------------------------------------------------------------------

TEST_F(ScreenTest, KeyBarPutsTenReverseSlotsOnTheKeyBarRow) {
  // Ten slots of six bytes: five labels, 24 blanks for slots 6 to 9, and the last label. The size
  // counts Shift-JIS bytes, two for each full-width character.
  std::string labels = " 検索 次検索前検索行編集メール" + std::string(24, ' ') + " 終了 ";
  std::string bytes = SJ(labels);
  ASSERT_EQ(bytes.size(), 60u);
  ShowKeyBar(scr, bytes);
  EXPECT_EQ(con.rowBytes(24).substr(0, 11), SJ("     検索  "));
  std::string colours = con.rowColours(24);
  // Slots are six columns wide with one column between them: 5 to 10, then from 12. The gap after
  // slot 5 is four columns, so slot 6 starts at column 43 and slot 10 at 71.
  EXPECT_EQ(colours.substr(0, 12), "wwwwWWWWWWwW");
  EXPECT_EQ(colours.substr(40, 10), "wwWWWWWWwW"); // slot 6 all blanks: a reverse block
  EXPECT_EQ(colours.substr(70, 10), "WWWWWWwwww");
  EXPECT_EQ(con.rowBytes(24).substr(70, 6), SJ(" 終了 "));
  // Then the cursor goes to the start of row 2 and raw output is white again.
  EXPECT_EQ(con.cursorRow(), 2);
  EXPECT_EQ(con.cursorCol(), 1);
  // The escape sequence moves to row 5, column 1 and sets no colour, so a reverse left over from
  // the key bar would show as W.
  WriteConsoleRaw(scr, "\x1b[5;1fz$");
  EXPECT_EQ(con.rowColours(5)[0], 'w');
}

TEST_F(Screen30Test, KeyBarFollowsTheScreenHeight) {
  ShowKeyBar(scr, std::string(60, 'k'));
  EXPECT_EQ(con.rowText(29).substr(4, 6), "kkkkkk");
  EXPECT_EQ(con.rowText(24), std::string(80, ' '));
}

TEST_F(ScreenTest, TitleLineWithClockAndNetName) {
  con.setTime("09:08:07");
  ShowTitle(scr, SJ("ＡＢＣネット"));
  std::string row = con.rowText(1);
  // rowText is UTF-8, where the four full-width letters take 12 bytes. The checks further right
  // use rowBytes, whose Shift-JIS index matches the column.
  EXPECT_EQ(row.substr(0, 3 + 12), "   ＺＥＬＫ");
  EXPECT_EQ(con.rowBytes(1).substr(31, 8), "09:08:07");
  EXPECT_EQ(con.rowBytes(1).substr(44, 12), SJ("ＡＢＣネット"));
  std::string colours = con.rowColours(1);
  EXPECT_EQ(colours.substr(0, 40), std::string(40, 'G'));
  EXPECT_EQ(colours.substr(40, 40), std::string(40, 'C'));
  EXPECT_FALSE(con.cursorVisible());
}

TEST_F(ScreenTest, TitleCutsALongNetNameAtWholeCharacters) {
  // The name has columns 45 to 80, 36 bytes. After 35 letters only half a kanji would fit, so a
  // blank stands there instead.
  ShowTitle(scr, std::string(35, 'n') + SJ("漢字"));
  EXPECT_EQ(con.rowBytes(1).substr(44), std::string(35, 'n') + " ");
  ShowTitle(scr, "");
  EXPECT_EQ(con.rowColours(1).substr(40, 40), std::string(40, 'C'));
}

TEST_F(ScreenTest, WaitAnyKeyIgnoresKeysPendingBeforeThePrompt) {
  con.type("a");
  // The pending a is thrown away, so the wait finds the script empty. In the next script <idle>
  // parts the pending keys from c, which ends the wait.
  EXPECT_THROW(WaitAnyKey(scr), platform::KeyScriptExhausted);

  con.type("ab<idle>c");
  PrintAt(scr, 1, 5, "text");
  WaitAnyKey(scr);
  EXPECT_EQ(con.pendingKeys(), 0u);
  EXPECT_EQ(con.rowText(5), std::string(80, ' ')); // cleared afterwards
}

// A headless console that notes a row each time a key is asked for.
struct PeekConsole : HeadlessConsole {
  int row = 23;
  std::vector<std::string> seen;
  platform::KeyPress readKeyPress() override {
    // The row is noted before the key is handed over, because WaitAnyKey clears the screen once it
    // has one.
    seen.push_back(rowText(row));
    return HeadlessConsole::readKeyPress();
  }
};

TEST(WaitAnyKeyPromptTest, PromptStandsOnTheStatusRowWhileWaiting) {
  PeekConsole con;
  Screen scr(con);
  DetectScreenRows(scr);
  con.type("<idle>x");
  WaitAnyKey(scr);
  ASSERT_GE(con.seen.size(), 2u);
  // Converting back to Shift-JIS makes the index count columns: the prompt takes 27 of them from
  // column 50, with the half-width kana one byte each.
  EXPECT_EQ(SJ(con.seen.back()).substr(49, 27), SJ("   何かｷｰを押してください  "));
  EXPECT_EQ(con.rowText(23), std::string(80, ' '));
}

TEST_F(ScreenTest, MarkFieldEndStandsOneColumnAfterTheField) {
  // The field starts at column 11 on row 2 and is 4 long, so it ends at 14; column 15 stays blank
  // and the two-byte arrow starts at 16.
  MarkFieldEnd(scr, 11, 2, 4);
  EXPECT_EQ(con.rowBytes(2).substr(15, 2), SJ("←"));
  EXPECT_EQ(con.rowBytes(2).substr(10, 5), "     ");
}

} // namespace
} // namespace zelk
