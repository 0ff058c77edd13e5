// The file-list browser over candidate records, and the searches that feed it.
#include "browser/fixture.h"

#include "filelist/filelist.h"
#include "members/boardlist.h"
#include "support/drives.h"
#include "support/fake_commands.h"

#include <algorithm>

namespace zelk::test {
namespace {

using testsupport::trimmed;

class FileListTest : public BrowserTest {
protected:
  netdb::BoardRecord tools = netdb::BoardRecord::makeFileBoard("TOOLS", " 12", "Tools");
  netdb::BoardRecord games = netdb::BoardRecord::makeFileBoard("GAMES", " 13", "Games");
  std::vector<std::string> toolsList, gamesList;

  void SetUp() override {
    BrowserTest::SetUp();
    toolsList = {entryLine(1, "ALPHA", "LZH", 1000, "ABC00001", "archiver"),
                 entryLine(2, "BETA", "LZH", 2000, "ABC00002", SJ("ＬＺＨ 解凍ツール")),
                 entryLine(3, "GAMMA", "TXT", 3000, "ABC00003", "lzh notes")};
    gamesList = {entryLine(7, "CHESS", "LZH", 7000, "ABC00004", "board game")};
    writeFile("ABC0012.QMV", toolsList[0] + toolsList[1] + toolsList[2]);
    writeFile("ABC0013.QMV", gamesList[0]);
  }

  std::string candidate(const netdb::BoardRecord& b, const std::string& line) const {
    return b.bytes() + line;
  }
  void writeCandidates(const std::string& name, const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& r : records) bytes += r;
    writeFile(name, bytes);
  }
  void browseFiles(const std::string& keys) {
    con.type(keys);
    filelist::FileListBrowser(ctx);
  }
  void browseFilesUntilDry(const std::string& keys) {
    con.type(keys);
    EXPECT_THROW(filelist::FileListBrowser(ctx), platform::KeyScriptExhausted);
  }
};

TEST_F(FileListTest, ShowsEntriesWithTheCursorEntrysBoard) {
  writeCandidates("newfiles.zek", {candidate(tools, toolsList[0]), candidate(games, gamesList[0])});
  browseFilesUntilDry("");
  EXPECT_EQ(rowBytes(12), toolsList[0]);
  EXPECT_EQ(rowBytes(13), gamesList[0]);
  EXPECT_EQ(row(11), std::string(80, ' '));
  EXPECT_EQ(rowBytes(2).substr(42, 36), fitField(tools.label(), 36));
  EXPECT_EQ(row(2).substr(0, 14), "    FILE :   2");
  EXPECT_NE(row(24).find(U8(sjis("メール")) + "      9600 DOWN_P"), std::string::npos) << row(24);

  browseFilesUntilDry("<Down>");
  EXPECT_EQ(rowBytes(12), gamesList[0]);
  EXPECT_EQ(rowBytes(2).substr(42, 36), fitField(games.label(), 36));
  EXPECT_EQ(rowBytes(23).substr(0, 8), "ABC00004");

  con.setIdleAllowance(0); // the bar of the pass that read the SHIFT key stays
  browseFilesUntilDry("<S><Up>");
  EXPECT_NE(row(24).find("SHELL"), std::string::npos) << row(24);
  EXPECT_EQ(row(24).find(U8(sjis("メール"))), std::string::npos) << row(24);
}

TEST_F(FileListTest, MarksBecomeCandidatePadLinesOnLeaving) {
  // The same TOOLS entry listed twice (two searches): one pad line, the copy discarded.
  writeCandidates("newfiles.zek", {candidate(tools, toolsList[1]), candidate(games, gamesList[0]),
                                   candidate(tools, toolsList[1])});
  browseFiles(" k<Esc>");
  EXPECT_EQ(readFile("pad/ABC_D.PAD"),
            "TOOLS 2             ; BETA    .LZH " + trimmed(toolsList[1].substr(39)) + "\r\n");
  std::string records = readFile("ABC0012.DWN");
  EXPECT_EQ(records.substr(0, records.find("\r\n")), trimmed(toolsList[1]));
  EXPECT_EQ(std::count(records.begin(), records.end(), '\n'), 2); // the marked entry and its twin
  EXPECT_EQ(readFile("ABC0013.DWN"), trimmed(gamesList[0]) + "\r\n");
  EXPECT_EQ(readFile("ABC0012.QMV").substr(80 + 29, 1), "*");
  EXPECT_EQ(readFile("ABC0012.QMV").substr(29, 1), " ");
  EXPECT_EQ(readFile("ABC0013.QMV").substr(29, 1), "*");
  EXPECT_TRUE(exists("newfiles.zek")); // the new-file list stays
}

TEST_F(FileListTest, LeavingWithoutWriting) {
  struct Case {
    const char* keys;
  } cases[] = {{" q<Enter>"}, {" qy"}, {"<Esc>"}, {"<F10>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    writeCandidates("newfiles.zek", {candidate(tools, toolsList[0])});
    browseFiles(c.keys);
    EXPECT_FALSE(exists("pad/ABC_D.PAD"));
    EXPECT_FALSE(exists("ABC0012.DWN"));
  }
  // "n" keeps the marks and the browser.
  writeCandidates("newfiles.zek", {candidate(tools, toolsList[0])});
  browseFiles(" qn<Esc>");
  EXPECT_TRUE(exists("pad/ABC_D.PAD"));
}

TEST_F(FileListTest, SearchResultsComeFirstAndAreDeletedOnLeaving) {
  writeCandidates("newfiles.zek", {candidate(tools, toolsList[0])});
  writeCandidates("zesearch.zek", {candidate(games, gamesList[0])});
  browseFiles("~<Esc>");
  EXPECT_FALSE(exists("zesearch.zek"));
  EXPECT_EQ(readFile("zesearch.TXT"), trimmed(gamesList[0]) + "\r\n");
  browseFiles("~<Esc>");
  EXPECT_TRUE(exists("newfiles.zek"));
  EXPECT_EQ(readFile("zesearch.TXT"), trimmed(gamesList[0]) + "\r\n" + trimmed(toolsList[0]) + "\r\n");
  // Said on the status row, with the file.
  browseFilesUntilDry("~");
  const std::string status = con.rowText(scr.StatusRow);
  EXPECT_NE(status.find("書き出しました: "), std::string::npos) << status;
  EXPECT_NE(status.find("zesearch.TXT"), std::string::npos) << status;
}

TEST_F(FileListTest, ExportDropsATrailingDoubleByteBlank) {
  const std::string wide = SJ("　");
  writeCandidates("zesearch.zek",
                  {candidate(games, entryLine(7, "CHESS", "LZH", 7000, "ABC00004", "game" + wide))});
  browseFiles("~<Esc>");
  EXPECT_EQ(readFile("zesearch.TXT"),
            trimmed(entryLine(7, "CHESS", "LZH", 7000, "ABC00004", "game")) + "\r\n");
}

TEST_F(FileListTest, NoListNoBrowser) {
  browseFiles(""); // returns at once without asking for a key
  EXPECT_FALSE(exists("newfiles.zek"));
}

TEST_F(FileListTest, MatchingRules) {
  struct Case {
    const char* entry;
    const char* text;
    bool hit;
  } cases[] = {
      {"archiver for LZH files", "lzh", true},
      {"ＬＺＨ 解凍", "lzh", true}, // half-width text, full-width entry
      {"LZH tool", "ＬＺＨ", true}, // and the reverse
      {"ABCDEF", "ABC DEF", true},  // blanks are ignored on both sides
      {"ABC DEF", "cdE", true},
      {"ガイド", "ｶﾞｲﾄﾞ", true}, // voiced marks join the kana before them
      {"ｶﾞｲﾄﾞ", "ガイド", true},
      {"パズル", "ﾊﾟｽﾞﾙ", true},
      {"パズル", "ﾊｽﾙ", false}, // a sound mark is part of the character
      {"アーカイブ", "lzh", false},
      {"アB", "AB", false}, // the trail byte of ア is 41h, an "A" only to a byte search
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(entrylist::SearchMatches(SJ(c.entry), SJ(c.text)), c.hit);
  }
}

// ---- FindInList through the main browser ------------------------------------------------------

class FindTest : public FileListTest {
protected:
  void SetUp() override {
    FileListTest::SetUp();
    writeFile("ABC0012.QMV", toolsList[0] + toolsList[1] + toolsList[2] + gamesList[0]);
    writeBoards();
  }
};

TEST_F(FindTest, NewNextAndPreviousSearch) {
  // Entries (file numbers): 1 ALPHA.LZH, 2 BETA.LZH "ＬＺＨ…", 3 GAMMA.TXT "lzh notes",
  // 7 CHESS.LZH "board game".
  struct Case {
    const char* last;
    const char* keys;
    int entry;
    const char* lastAfter;
  } cases[] = {
      {"", "fnotes<Enter>", 3, "notes"},
      {"", "flzh<Enter>nn", 7, "lzh"},
      {"", "clzh<Enter>nn<F3>", 3, "lzh"},
      {"", "<F1>LZH<Enter>e<F3><F3>", 2, "LZH"},
      {"notes", "f<Enter>", 3, "notes"}, // the prompt offers the last text
      {"notes", "fzz<Esc>", 1, "notes"}, // ESC: no search, the last text stays
      {"game", "<F2>", 7, "game"},
      {"", "n", 2, ""}, // a repeat before any text: the empty text is in every entry
      {"", "e<F3>", 3, ""},
      {"", "fnotes<Enter>f<BS><BS><BS><BS><BS>board<Enter>", 7, "board"}, // a new text in the same list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ctx.searchTexts = {c.last, c.last};
    browseUntilDry(c.keys);
    EXPECT_EQ(rowBytes(12).substr(0, 4), "   " + std::to_string(c.entry));
    EXPECT_EQ(ctx.searchTexts.last, c.lastAfter);
  }
}

TEST_F(FindTest, NotFoundKeepsTheCursor) {
  browseUntilDry("e<F2>"); // forwards from the last entry: nothing to try
  const std::string notFound = U8(SJ("見つかりません.....")) + std::string(60, ' ');
  EXPECT_EQ(row(2).rfind(notFound, 0), 0u) << row(2);
  browseUntilDry("fzzz<Enter>");
  EXPECT_EQ(row(2).rfind(notFound, 0), 0u) << row(2);
  browseUntilDry("fzzz<Enter><idle><Enter>");
  EXPECT_EQ(rowBytes(12), toolsList[0]);
}

// ---- GlobalSearch ----------------------------------------------------------------------------

class GlobalSearchTest : public FileListTest {
protected:
  platform::File fbd;
  std::string group = fitField(SJ("  ○ソフトウェア        (SOFT)"), 80);
  netdb::BoardRecord other = netdb::BoardRecord::makeFileBoard("OTHER", " 14", "Other");

  void SetUp() override {
    FileListTest::SetUp();
    // A group of two boards, a line ending before the group's "(", then a board outside it.
    writeFile("ZELK.FBD", group + tools.bytes() + games.bytes() + fitField("  --", 80) + other.bytes());
    writeFile("ABC0014.QMV", entryLine(1, "LZHDOC", "TXT", 10, "ABC00001", "lzh"));
    ASSERT_EQ(fbd.open(ctx.settings.MAKE_DIR + "ZELK.FBD", platform::OpenMode::Random, 80), 0);
  }
  void search(int cursor, const std::string& keys) {
    ctx.cursors.boardList = cursor;
    con.type(keys);
    filelist::GlobalSearch(ctx, fbd, 0);
  }
};

TEST_F(GlobalSearchTest, GroupLineSearchesItsBoardsIntoTheResultList) {
  // ALPHA.LZH has LZH only in its extension; the full-width ＬＺＨ and "lzh notes" match.
  ctx.cursors.boardList = 1;
  con.type("lzh<Enter>");
  EXPECT_THROW(filelist::GlobalSearch(ctx, fbd, 0), platform::KeyScriptExhausted); // now browsing
  EXPECT_EQ(readFile("zesearch.zek"), tools.bytes() + toolsList[1] + tools.bytes() + toolsList[2]);
  EXPECT_EQ(rowBytes(12), toolsList[1]);
  EXPECT_EQ(ctx.searchTexts.last, "lzh");

  search(1, "lzh<Enter><Esc>");
  EXPECT_FALSE(exists("zesearch.zek"));
}

TEST_F(GlobalSearchTest, BoardLineSearchesThatBoardOnly) {
  ctx.cursors.boardList = 3;
  con.type("g A M E<Enter>");
  EXPECT_THROW(filelist::GlobalSearch(ctx, fbd, 0), platform::KeyScriptExhausted);
  EXPECT_EQ(readFile("zesearch.zek"), games.bytes() + gamesList[0]);

  ctx.searchTexts = {};
  search(2, "game<Enter>"); // no hit on TOOLS: nothing to browse, no result list left
  EXPECT_FALSE(exists("zesearch.zek"));
  EXPECT_EQ(ctx.searchTexts.last, "game");

  search(2, "<BS><BS><BS><BS>other<Esc>");
  EXPECT_EQ(ctx.searchTexts.last, "game");
}

// A board list longer than the blocks it is read in: hits on both sides of each block's edge
// and on the last record are found once each, in list order.
TEST_F(GlobalSearchTest, LongListFindsHitsAcrossItsBlocks) {
  const std::vector<int> hitsAt{1, 511, 512, 513, 1024, 1025, 1537};
  std::string list, expected;
  for (int k = 1; k <= 1537; ++k) {
    const bool hit = std::find(hitsAt.begin(), hitsAt.end(), k) != hitsAt.end();
    const std::string line =
        entryLine(k, "F" + std::to_string(k), "LZH", k, "ABC00001", hit ? "wanted" : "other");
    list += line;
    if (hit) expected += tools.bytes() + line;
  }
  writeFile("ABC0012.QMV", list);
  ctx.cursors.boardList = 2;
  con.type("wanted<Enter>");
  EXPECT_THROW(filelist::GlobalSearch(ctx, fbd, 0), platform::KeyScriptExhausted);
  EXPECT_EQ(readFile("zesearch.zek"), expected);
}

// A short last record of a list counts from half a record on, blank-filled, as the record count
// of the list file has it.
TEST_F(GlobalSearchTest, AShortLastRecordCountsFromHalfARecord) {
  const std::string first = entryLine(1, "FIRST", "LZH", 10, "ABC00001", "x");
  const std::string last = entryLine(2, "WANTED", "LZH", 10, "ABC00001", "x");
  writeFile("ABC0014.QMV", first + last.substr(0, 40));
  EXPECT_THROW(search(5, "wanted<Enter>"), platform::KeyScriptExhausted); // browsing the hit
  EXPECT_EQ(readFile("zesearch.zek"), other.bytes() + fitField(last.substr(0, 40), 80));

  writeFile("ABC0014.QMV", first + last.substr(0, 39));
  ctx.searchTexts = {};
  search(5, "wanted<Enter>"); // no hit: nothing to browse
  EXPECT_FALSE(exists("zesearch.zek"));
}

// A board line whose number is no number has its entries in board 0's list, where the cutter
// puts them and the board list screen opens them: the search looks there too.
TEST_F(GlobalSearchTest, ABoardWithoutANumberIsSearchedInBoardZerosList) {
  const std::string zero = entryLine(1, "ZERO", "LZH", 10, "ABC00001", "wanted");
  writeFile("ABC0000.QMV", zero);
  writeFile("ABC0001.QMV", entryLine(1, "ONE", "LZH", 10, "ABC00001", "wanted"));
  writeFile("ABC0012.QMV", entryLine(1, "TWELVE", "LZH", 10, "ABC00001", "wanted"));
  for (const char* number : {"   ", "12A", "1 2", "-1 "}) {
    SCOPED_TRACE(number);
    const netdb::BoardRecord odd = netdb::BoardRecord::makeFileBoard("ODD", number, "Odd");
    ASSERT_EQ(fbd.close(), 0);
    writeFile("ZELK.FBD", odd.bytes());
    ASSERT_EQ(fbd.open(ctx.settings.MAKE_DIR + "ZELK.FBD", platform::OpenMode::Random, 80), 0);
    ctx.searchTexts = {};
    ctx.cursors.boardList = 1;
    con.type("wanted<Enter>");
    EXPECT_THROW(filelist::GlobalSearch(ctx, fbd, 0), platform::KeyScriptExhausted); // browsing the hit
    EXPECT_EQ(readFile("zesearch.zek"), odd.bytes() + zero);
  }
}

// A result list that cannot be written whole is said and removed, never browsed in part.
TEST_F(GlobalSearchTest, AResultThatCannotBeWrittenIsSaidAndNotBrowsed) {
  ctx.cursors.boardList = 1;
  con.type("lzh<Enter>");
  {
    testsupport::ScopedFileSizeLimit limit(200); // room for one result record of 160 bytes
    EXPECT_THROW(filelist::GlobalSearch(ctx, fbd, 0), platform::KeyScriptExhausted); // the message waits
  }
  EXPECT_NE(con.dump().find(U8(SJ("検索結果を書き込めません"))), std::string::npos) << con.dump();
  EXPECT_FALSE(exists("zesearch.zek"));
}

// Each list searched is named as the user finds it on the host, not by its DOS path.
TEST_F(GlobalSearchTest, ProgressNamesTheHostPath) {
  testsupport::ScopedDrives drives("C=" + dir.string());
  ctx.settings.MAKE_DIR = "C:\\";
  search(2, "game<Enter>"); // no hit: the progress stays on the screen
  EXPECT_EQ(trimRightAscii(rowBytes(2)), (dir / "ABC0012.QMV").string());
}

TEST_F(GlobalSearchTest, RefusedOffTheBoards) {
  ctx.cursors.boardList = 4;
  EXPECT_THROW(filelist::GlobalSearch(ctx, fbd, 0), platform::KeyScriptExhausted);
  EXPECT_EQ(row(2).substr(0, 20), U8(sjis("その場所では、ｸﾞﾛｰﾊﾞﾙｻｰﾁを行えません。")).substr(0, 20));
  EXPECT_FALSE(exists("zesearch.zek"));
}

// ---- The board list's keys --------------------------------------------------------------------

TEST_F(GlobalSearchTest, BoardListKeysCallTheHooks) {
  FakeCommands commands;
  ctx.setCommands(commands);
  struct Case {
    const char* keys;
    bool newFilesList;
    int searches, newFiles;
  } cases[] = {
      {"f<Esc>", false, 1, 0}, {"<F1><Esc>", false, 1, 0},  {"n<Esc>", false, 0, 0},
      {"n<Esc>", true, 0, 1},  {"<S-F2><Esc>", true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    commands.calls.clear();
    std::filesystem::remove(file("newfiles.zek"));
    if (c.newFilesList) writeCandidates("newfiles.zek", {candidate(tools, toolsList[0])});
    con.type(c.keys);
    EXPECT_EQ(members::FileBoardListScreen(ctx, fbd), "__NET__");
    EXPECT_EQ(commands.count("globalSearch"), c.searches);
    EXPECT_EQ(commands.count("showNewFiles"), c.newFiles);
  }
}

// Without the program's commands a key that hands over says so (beeps, waits for a key) rather
// than doing nothing. "<Ins>" answers its prompt; ESC then leaves the list.
TEST_F(GlobalSearchTest, CommandsNotGivenSaySo) {
  writeCandidates("newfiles.zek", {candidate(tools, toolsList[0])});
  const char* keys[] = {"f", "i", "n", "u", "w", "b", "<F1>", "<F2>", "<S-F2>", "<F6>", "<S-F1>", "<F5>"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    ctx.cursors.boardList = 2; // a board line
    const int beeps = con.beeps();
    con.type(std::string(key) + "<idle><Ins><Esc>");
    EXPECT_EQ(members::FileBoardListScreen(ctx, fbd), "__NET__");
    EXPECT_EQ(con.beeps(), beeps + 1);
    EXPECT_EQ(con.pendingKeys(), 0u);
  }
  // In the board list the quote keys say so too.
  ctx.cursors.boardList = 2;
  for (const char* key : {"m", "w", "<F5>", "<F9>"}) {
    SCOPED_TRACE(key);
    const int beeps = con.beeps();
    con.type(std::string(key) + "<idle><Ins><Esc>");
    browser::MainBrowser(ctx);
    EXPECT_EQ(con.beeps(), beeps + 1);
    EXPECT_EQ(con.pendingKeys(), 0u);
  }
}

} // namespace
} // namespace zelk::test
