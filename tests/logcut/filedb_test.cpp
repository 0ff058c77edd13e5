// The file database handlers: new-file searches, a board's file list and the list of file
// boards, checked byte for byte in the files they write.
#include "test_records_fixture.h"
#include "logcut/records_cut.h"

#include "platform/txn.h"

using namespace zelk;
using namespace zelk::logcut;
using namespace records_test;

namespace {

// 2 bytes of ASCII, 7 double-byte characters and 16 blanks make the 32: 2 + 14 + 16.
const std::string kTitle = "PC" + SJ("ソフトのボード") + blanks(16); // 32 bytes

// "  FILE:" header of a new-file search of board 012 PCSOFT.
std::string searchHeader(const std::string& name = "PCSOFT  ") {
  // The handler reads this line by column: the board number stands at offsets 7 to 9 and the name,
  // blank-padded to 8, starts at offset 12. A name of another width would shift the title behind
  // it.
  return "  FILE:012  " + name + "  " + kTitle + SJ("を検索中");
}

// One line of a file listing: the number right-aligned in 4 columns, a blank, then the base name
// padded to 8, so entry(1, "ONE") starts with "   1 ONE     .LZH". Keep n to 4 digits and base to
// 8 characters: both paddings are unsigned subtractions, and a longer value would wrap to a huge
// count and make the string constructor throw.
std::string entry(int n, const std::string& base) {
  std::string num = std::to_string(n);
  std::string e = std::string(4 - num.size(), ' ') + num + " " + base + std::string(8 - base.size(), ' ') +
                  ".LZH   12345     ABC00012 " + SJ("コメント") + std::to_string(n);
  return e;
}

class FileDbTest : public DbFixture {
protected:
  void SetUp() override {
    DbFixture::SetUp();
    ctx.settings.NEWFILE = 1;
    run.newFileListWanted = true; // as a run with NEWFILE or FILELIST sets it
  }
  // Puts the header and the column heading line ahead of the tail. The tail has to bring its own
  // end of section, such as an empty line; without one the search runs on to the end of the log.
  std::string searchLog(std::initializer_list<std::string> tail) {
    std::string log = searchHeader() + "\r\n" + SJ("  ボード  件数") + "\r\n";
    for (const std::string& l : tail) log += l + "\r\n";
    return log;
  }
};

TEST_F(FileDbTest, NewFileSearchFillsListFileBoardListAndNewFileList) {
  // The two lines that are not entries are passed over without ending the search. The empty line
  // does end it, so LATE must turn up in none of the files.
  const std::string log =
      searchLog({"no entry here", entry(1, "ONE"), "  skipped", entry(2, "TWO"), "", entry(3, "LATE")});
  CutResult r = cut(CutNewFileSearch, log);
  EXPECT_TRUE(r.more);
  EXPECT_EQ(r.line, "");

  const std::string board = BoardRecord::makeFileBoard("PCSOFT", "012", kTitle).bytes();
  EXPECT_EQ(readFile("DB/ZELK.FBD"), board);
  EXPECT_EQ(readFile("DB/ABC0012.QMV"), padded(entry(1, "ONE"), 80) + padded(entry(2, "TWO"), 80));
  // The board's record is repeated ahead of each entry, so two entries give four records here,
  // while newFileEntries counts the entries alone.
  EXPECT_EQ(readFile("DB/newfiles.zek"),
            board + padded(entry(1, "ONE"), 80) + board + padded(entry(2, "TWO"), 80));
  EXPECT_TRUE(run.fileBoardsChanged);
  EXPECT_EQ(run.newFileEntries, 2);
  EXPECT_TRUE(run.touchedBoards[12]);
}

// Within a run the list of file boards is held: a board that a search adds is found by the next
// file list, the file is unchanged until the run writes it, and it then holds what record
// writes would have left (a short last record counts from half a record on; blanks fill a gap).
TEST_F(FileDbTest, BoardsAddedInARunAreFoundAndWrittenAtItsEnd) {
  const std::string known = BoardRecord::fromLine(" |----[GAME]  " + SJ("■") + "034:old").bytes();
  const std::string board = BoardRecord::makeFileBoard("PCSOFT", "012", kTitle).bytes();
  struct Case {
    std::string shortRecord, after;
  };
  // With 80-byte records, 40 stray bytes count as a record: they are filled up with 40 blanks and
  // the new board lands at byte 160. With 39 they do not count, and the board overwrites them at
  // byte 80.
  const Case cases[] = {
      {"", known + board},
      {std::string(40, 'p'), known + std::string(40, 'p') + std::string(40, ' ') + board},
      {std::string(39, 'p'), known + board},
  };
  ctx.settings.FILELIST = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortRecord.size());
    writeFile("DB/ZELK.FBD", known + c.shortRecord);
    // Cuts append to the list file, so entries of the previous case would otherwise still stand in
    // front.
    fs::remove(host("DB/ABC0012.QMV"));
    platform::Transaction t("C:\\DB\\");
    ASSERT_EQ(t.begin(), 0);
    run.txn = &t;
    // Makes the next cut read the list from the file just written instead of using the one held
    // from the previous case.
    run.fileBoards.loaded = false; // a new run
    cut(CutNewFileSearch, searchLog({entry(1, "ONE"), ""}));
    // PCSOFT is not in the file on disk yet. Only the held list can resolve it to 012; if that
    // failed, TWO would go to board 0 and be missing from ABC0012.QMV below.
    cut(CutBoardFileList, "== FileList: PCSOFT\r\n" + entry(2, "TWO") + "\r\n--------\r\n");
    EXPECT_EQ(readFile("DB/ZELK.FBD"), known + c.shortRecord);
    WriteHeld(run, run.fileBoards);
    ASSERT_EQ(t.commit(), 0);
    // The transaction is local to this pass of the loop, so run must not keep pointing to it.
    run.txn = nullptr;
    EXPECT_EQ(readFile("DB/ZELK.FBD"), c.after);
    EXPECT_EQ(readFile("DB/ABC0012.QMV"), padded(entry(1, "ONE"), 80) + padded(entry(2, "TWO"), 80));
  }
}

TEST_F(FileDbTest, NewFileSearchFindsTheBoardIgnoringAsciiCaseAndPadding) {
  for (const char* name : {"[pcsoft]", "[PCSOFT  ]"}) {
    SCOPED_TRACE(name);
    const std::string known =
        BoardRecord::fromLine(std::string(" |----") + name + "  " + SJ("■") + "012:old").bytes();
    writeFile("DB/ZELK.FBD", known);
    // Emptied because each cut appends to it and the loop runs twice.
    writeFile("DB/newfiles.zek", "");
    run.fileBoardsChanged = false;
    cut(CutNewFileSearch, searchLog({entry(1, "ONE"), ""}));
    EXPECT_EQ(readFile("DB/ZELK.FBD"), known);
    EXPECT_FALSE(run.fileBoardsChanged);
    // The record copied is the stored one with its title "old", not one built anew from the search
    // header.
    EXPECT_EQ(readFile("DB/newfiles.zek"), known + padded(entry(1, "ONE"), 80));
  }
}

TEST_F(FileDbTest, NewFileSearchWithNewFileOffOnlyFillsTheListFile) {
  // NEWFILE governs the board list and the new-file list; the board's own list file is filled
  // either way.
  ctx.settings.NEWFILE = 0;
  cut(CutNewFileSearch, searchLog({entry(1, "ONE"), ""}));
  EXPECT_EQ(readFile("DB/ABC0012.QMV"), padded(entry(1, "ONE"), 80));
  EXPECT_FALSE(exists("DB/ZELK.FBD"));
  EXPECT_FALSE(exists("DB/newfiles.zek"));
  EXPECT_FALSE(run.fileBoardsChanged);
  EXPECT_EQ(run.newFileEntries, 0);
}

TEST_F(FileDbTest, NewFileSearchEnds) {
  struct Case {
    const char* what;
    std::string tail; // lines after the first entry
    bool more;
    std::string stored; // list file contents
  } cases[] = {
      {"new-file line", SJ("新着ファイルは以上") + "\r\n" + entry(2, "TWO") + "\r\n", true,
       padded(entry(1, "ONE"), 80)},
      {"end of log", entry(2, "TWO") + "\r\n" + entry(3, "LAST") + "\r\n", false,
       padded(entry(1, "ONE"), 80) + padded(entry(2, "TWO"), 80)},
  };
  for (const Case& c : cases) {
    fs::remove(host("DB/ABC0012.QMV"));
    CutResult r = cut(CutNewFileSearch, searchLog({entry(1, "ONE")}) + c.tail);
    EXPECT_EQ(r.more, c.more) << c.what;
    EXPECT_EQ(readFile("DB/ABC0012.QMV"), c.stored) << c.what;
  }
}

TEST_F(FileDbTest, NewFileSearchOfAnUnreadableBoardNumberGoesToBoardZero) {
  ctx.settings.NEWFILE = 0;
  std::string header = searchHeader();
  // Overwrites the three columns of the board number, turning "012" into "x1 ".
  header.replace(7, 3, "x1 ");
  cut(CutNewFileSearch, header + "\r\n-\r\n" + entry(1, "ONE") + "\r\n\r\n");
  EXPECT_EQ(readFile("DB/ABC0000.QMV"), padded(entry(1, "ONE"), 80));
}

class BoardFileListTest : public DbFixture {
protected:
  // The hollow mark makes a board line just as the filled one does in the other tests. The decoys
  // written ahead of this record carry 099 and 098, so a wrong match would show up as a list file
  // of another number.
  std::string game = BoardRecord::fromLine(" |----[GAME  ]  " + SJ("□") + "034:" + SJ("ゲーム")).bytes();
  void SetUp() override {
    DbFixture::SetUp();
    ctx.settings.FILELIST = 1;
    run.newFileListWanted = true;
    // A group line and a line without a board mark, both naming GAME, come first.
    writeFile("DB/ZELK.FBD", BoardRecord::fromLine(SJ("●[GAME]") + " 099:group").bytes() +
                                 BoardRecord::fromLine("[GAME] 098:nomark").bytes() + game);
  }
};

TEST_F(BoardFileListTest, EntriesGoToTheNamedBoard) {
  // Unlike in a new-file search, an empty line does not end this section; the line of dashes does.
  CutResult r = cut(CutBoardFileList, "== FileList: GAME  (34)\r\n No. Name\r\n" + entry(1, "ONE") +
                                          "\r\n\r\n" + entry(2, "TWO") + "\r\n--------\r\nafter\r\n");
  EXPECT_TRUE(r.more);
  EXPECT_EQ(r.line, "--------");
  EXPECT_EQ(readFile("DB/ABC0034.QMV"), padded(entry(1, "ONE"), 80) + padded(entry(2, "TWO"), 80));
  EXPECT_EQ(readFile("DB/newfiles.zek"),
            game + padded(entry(1, "ONE"), 80) + game + padded(entry(2, "TWO"), 80));
  EXPECT_TRUE(run.touchedBoards[34]);
  EXPECT_FALSE(run.fileBoardsChanged);
}

TEST_F(BoardFileListTest, HeaderWithoutBlankAfterTheName) {
  // The header gives no number, so 34 comes from the stored record, found despite the lower case
  // and the padding. The line right under the header is already taken as an entry.
  CutResult r = cut(CutBoardFileList, "== FileList: game\r\n" + entry(1, "ONE") + "\r\nlast\r\n");
  EXPECT_FALSE(r.more);
  EXPECT_EQ(readFile("DB/ABC0034.QMV"), padded(entry(1, "ONE"), 80));
}

TEST_F(BoardFileListTest, UnknownBoardGoesToBoardZeroAndNeverToTheNewFileList) {
  cut(CutBoardFileList, "== FileList: OTHER 1\r\n" + entry(1, "ONE") + "\r\n--------\r\n");
  EXPECT_EQ(readFile("DB/ABC0000.QMV"), padded(entry(1, "ONE"), 80));
  EXPECT_FALSE(exists("DB/newfiles.zek"));
  EXPECT_EQ(run.newFileEntries, 0);
}

TEST_F(BoardFileListTest, SameEntryTwiceIsStoredTwice) {
  ctx.settings.FILELIST = 0;
  cut(CutBoardFileList,
      "== FileList: GAME\r\n" + entry(1, "ONE") + "\r\n" + entry(1, "ONE") + "\r\n--------\r\n");
  EXPECT_EQ(readFile("DB/ABC0034.QMV"), padded(entry(1, "ONE"), 80) + padded(entry(1, "ONE"), 80));
  EXPECT_FALSE(exists("DB/newfiles.zek"));
}

TEST_F(FileDbTest, FileBoardListReplacesTheListAndWritesItsTextForm) {
  ctx.settings.LISTOUT_DIR = "C:\\OUT\\";
  writeFile("DB/ZELK.FBD", std::string(160, 'x'));
  // 22 bytes of prefix, 70 of title and 3 blanks make 95. The record keeps the first 80 bytes,
  // that is 58 of the T's, while the text form keeps 92, losing just the trailing blanks.
  const std::string longLine = " |----[PCSOFT]  " + SJ("■") + "012:" + std::string(70, 'T') + "   ";
  CutResult r2 = cut(CutFileBoardList, "== FileBoard List ==\r\n  No. Name\r\n" + SJ("●(ツール)   ") +
                                           "\r\n" + longLine + "\r\n\r\nafter\r\n");
  EXPECT_TRUE(r2.more);
  EXPECT_EQ(r2.line, "");
  EXPECT_EQ(readFile("DB/ZELK.FBD"), padded(SJ("●(ツール)"), 80) + longLine.substr(0, 80));
  EXPECT_EQ(readFile("OUT/ABC.BRF"),
            SJ("●(ツール)") + "\r\n" + longLine.substr(0, longLine.size() - 3) + "\r\n");
  EXPECT_NE(cutLogText().find(SJ("☆ファイルボードリストを切り出しました★") + "\r\n"), std::string::npos);
}

TEST_F(FileDbTest, FileBoardListAtTheEndOfTheLog) {
  writeFile("DB/ZELK.FBD", std::string(160, 'x'));
  // Only the line under the header and the log's last line: the old list is gone all the same.
  CutResult r = cut(CutFileBoardList, logOf({"== FileBoard List ==", "  No. Name", "[A] 001:a"}));
  EXPECT_FALSE(r.more);
  // The old list is emptied, not removed.
  EXPECT_TRUE(exists("DB/ZELK.FBD"));
  EXPECT_EQ(readFile("DB/ZELK.FBD"), "");

  // One line more than before: now [A] is stored, and [B], as the last line of the log, is the one
  // left out.
  r = cut(CutFileBoardList, logOf({"== FileBoard List ==", "  No. Name", "[A] 001:a", "[B] 002:b"}));
  EXPECT_FALSE(r.more);
  EXPECT_EQ(readFile("DB/ZELK.FBD"), padded("[A] 001:a", 80));
  EXPECT_FALSE(exists("OUT/ABC.BRF")); // LISTOUT_DIR is NONE
}

} // namespace
