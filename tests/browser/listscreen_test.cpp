#include "fixture.h"

namespace zelk::test {
namespace {

using entrylist::EstimateFields;

class ListScreen : public BrowserTest {};

TEST_F(ListScreen, LayoutAt25And30Rows) {
  auto lines = writeList(15);
  writeBoards();
  for (int rows : {25, 30}) {
    SCOPED_TRACE(rows);
    useRows(rows);
    browseUntilDry("");
    for (int r = 3; r <= 11; ++r) EXPECT_EQ(row(r), std::string(80, ' ')) << r;
    for (int k = 1; k <= 15 && 11 + k <= rows - 3; ++k) EXPECT_EQ(rowBytes(11 + k), lines[k - 1]) << k;
    if (rows == 30) {
      EXPECT_EQ(row(27), std::string(80, ' ')); // after the last entry
    }
    EXPECT_TRUE(reverseAt(12, 1));
    EXPECT_FALSE(reverseAt(13, 1));
    // Information row: count, marks and the board label from three bytes before ":".
    EXPECT_EQ(rowBytes(2).substr(0, 14), "    FILE :  15");
    EXPECT_NE(rowBytes(2).find(" 12:Tools"), std::string::npos);
    EXPECT_EQ(row(rows - 2).substr(0, 10), "ABC00001  ");
  }
}

TEST_F(ListScreen, DownMovesByOneAndShiftMovesTwo) {
  auto lines = writeList(30);
  writeBoards();
  browseUntilDry("<Down><Down><S><Down>");
  EXPECT_EQ(rowBytes(12), lines[4]); // entry 5
  EXPECT_EQ(rowBytes(11), lines[3]);
  EXPECT_EQ(rowBytes(22), lines[14]);
  browseUntilDry("j25<Enter><Right>"); // page forward refused: 25 < 30 - 20 + 1 is false
  EXPECT_EQ(rowBytes(12), lines[24]);
  browseUntilDry("<Right>"); // from 1 a page forward is allowed
  EXPECT_EQ(rowBytes(12), lines[20]);
  browseUntilDry("e<S><Up>"); // from 30 to 28
  EXPECT_EQ(rowBytes(12), lines[27]);
  EXPECT_EQ(row(13).substr(0, 4), "  29");
}

TEST_F(ListScreen, MarksCountTotalAndColours) {
  writeList(5);
  writeBoards();
  // Space marks 1 and moves; K discards 2; TAB on 3 marks it; K on 3 turns it into a discard.
  browseUntilDry("  <Up>k\tk");
  EXPECT_EQ(ctx.listMarks[1], 1);
  EXPECT_EQ(ctx.listMarks[2], 2);
  EXPECT_EQ(ctx.listMarks[3], 2);
  EXPECT_EQ(rowBytes(2).substr(0, 38), SJ("    FILE :   5  ＤＬ :   1  削除 :   2"));
  // The cursor sits on entry 4 now: entry 3 (discard) on row 11 red, entry 1 three rows up yellow.
  EXPECT_EQ(colourAt(11, 1), 2);
  EXPECT_EQ(colourAt(9, 1), 6);
  EXPECT_EQ(rowBytes(9).substr(4, 1), SJ("ﾚ"));
  EXPECT_EQ(rowBytes(11).substr(4, 1), "x");
}

TEST(DownloadEstimate, Fields) {
  EXPECT_EQ(EstimateFields(12345, "9600", 960), " 0 039");
  EXPECT_EQ(EstimateFields(3600L * 10 * 9600 * 960 / 28800, "9600", 960), "10 0 0");
  EXPECT_EQ(EstimateFields(1000, "0", 960), "      "); // no divisor: blanks
  EXPECT_EQ(EstimateFields(1000, "", 960), "      ");
  EXPECT_EQ(EstimateFields(1000, "9600", 0), "      ");
  // Hours beyond two digits show their last two.
  EXPECT_EQ(EstimateFields(static_cast<std::int32_t>(3600L * 123 * 2400 / 28800), "2400", 1), "23 0 0");
}

TEST_F(ListScreen, EstimateOnStatusRow) {
  writeFile("ABC0012.QMV", entryLine(1, "BIG", "LZH", 12345));
  writeBoards();
  browseUntilDry("\t");
  std::string status = rowBytes(23);
  EXPECT_EQ(status.substr(41, 17), SJ("ＤＬ予想時間概算:"));
  EXPECT_EQ(status.substr(59, 2), " 0");
  EXPECT_EQ(status.substr(67, 2), " 0");
  EXPECT_EQ(status.substr(73, 2), "39");
}

// The estimate is the time for the marks of the list it is shown with: marks already written
// to the pad from an earlier list do not count again.
TEST_F(ListScreen, EstimateBelongsToTheListShown) {
  writeFile("ABC0012.QMV", entryLine(1, "BIG", "LZH", 12345) + entryLine(2, "SMALL", "LZH", 3000));
  writeBoards();
  browse("\t<Esc>"); // BIG marked, then written to the pad
  browseUntilDry("<Down>\t");
  EXPECT_EQ(rowBytes(23).substr(73, 2), " 9"); // 3000 x 28800 / (9600 x 960) = 9.4 s
}

TEST_F(ListScreen, UploaderLine) {
  // ID table: record 1 sysop, record 3 member 2.
  std::string vid =
      SJ("しすおぺ") + std::string(10, ' ') + std::string(18, ' ') + SJ("めんばー２") + std::string(8, ' ');
  writeFile("zelk.vid", vid);
  writeBoards();
  struct Case {
    const char* id;
    std::string shown;
    int colour;
  } cases[] = {
      {"ABC00007", SJ("自分のファイル"), 4},
      {"ABCSYSOP", "ABCSYSOP  " + SJ("しすおぺ"), 7},
      {"ABC00002", "ABC00002  " + SJ("めんばー２"), 7},
      {"ABC00000", "ABC00000  " + SJ("ID番号が不正です"), 7},
      {"ABC00099", "ABC00099  " + SJ("不明なID"), 7},
      {"Check   ", "Check     " + SJ("Check中..."), 7},
      {"Secret  ", "Secret    " + SJ("Secret属性"), 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    writeFile("ABC0012.QMV", entryLine(1, "F", "LZH", 1, c.id));
    browseUntilDry("");
    EXPECT_EQ(rowBytes(23).substr(0, c.shown.size()), c.shown);
    EXPECT_EQ(colourAt(23, 1), c.colour);
  }
}

TEST_F(ListScreen, HandledFlagTogglesBackToTheSameBytes) {
  std::string original = entryLine(1, "A", "LZH", 1) + entryLine(2, "B", "LZH", 2, "ABC00001", "x", '*');
  writeFile("ABC0012.QMV", original);
  writeBoards();
  browseUntilDry("**<Down>**");
  EXPECT_EQ(readFile("ABC0012.QMV"), original);
  browseUntilDry("*");
  EXPECT_EQ(readFile("ABC0012.QMV").substr(29, 1), "*");
  EXPECT_EQ(colourAt(12, 1), 1);
  // Any other byte in the flag column is cleared by the first toggle.
  std::string odd = original;
  odd[29] = '#';
  writeFile("ABC0012.QMV", odd);
  browseUntilDry("*");
  EXPECT_EQ(readFile("ABC0012.QMV").substr(29, 1), " ");
}

TEST_F(ListScreen, LongListIsCutTo2000) {
  std::string bytes;
  for (int k = 1; k <= 2100; ++k) bytes += entryLine(k % 10000, "F", "LZH", 1);
  writeFile("ABC0012.QMV", bytes);
  writeBoards();
  browseUntilDry("<idle><Enter>e");
  EXPECT_EQ(rowBytes(2).substr(0, 14), "    FILE :2000");
  EXPECT_EQ(row(12).substr(0, 4), "2000");
  EXPECT_EQ(con.beeps(), 1);
}

// The record read last is kept for the next read of the same entry; another list, a write or
// a record the file does not have never answers from it.
TEST_F(ListScreen, EntryReadsFollowTheFile) {
  const std::string a = entryLine(1, "AAA", "LZH", 1), b = entryLine(1, "BBB", "LZH", 2);
  writeFile("A.QMV", a);
  writeFile("B.QMV", b);
  writeFile("C.QMV", std::string(80, 'x') + a); // one candidate record: board part, then the entry
  entrylist::ListState ls;
  ASSERT_EQ(entrylist::OpenList(ctx, ls, file("A.QMV").string(), 80, 0), 0);
  EXPECT_EQ(entrylist::ReadEntry(ls, 1).bytes(), a);
  ASSERT_EQ(entrylist::OpenList(ctx, ls, file("B.QMV").string(), 80, 0), 0);
  EXPECT_EQ(entrylist::ReadEntry(ls, 1).bytes(), b);

  ASSERT_EQ(entrylist::OpenList(ctx, ls, file("C.QMV").string(), 160, 80), 0);
  EXPECT_EQ(entrylist::ReadEntry(ls, 1).bytes(), a);
  ASSERT_EQ(entrylist::WriteEntry(ctx, ls, 1, netdb::FileLine::fromRecord(b)), 0);
  EXPECT_EQ(entrylist::ReadEntry(ls, 1).bytes(), b);
  EXPECT_EQ(entrylist::ReadListRecord(ls, 1), std::string(80, 'x') + b);
  ASSERT_EQ(ls.file.close(), 0);
  EXPECT_EQ(readFile("C.QMV"), std::string(80, 'x') + b);
  EXPECT_EQ(entrylist::ReadEntry(ls, 2).bytes(), std::string(80, ' ')); // no such record
}

} // namespace
} // namespace zelk::test
