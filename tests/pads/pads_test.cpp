// Upload pad entries, the duplicate checks, the upload-file chooser, upload registration with
// its report and writing on a board, driven through the headless console.
#include "pads/pads.h"

#include "netdb/records.h"
#include "members/boardlist.h"
#include "support/fake_commands.h"
#include "support/fault_sweep.h"
#include "support/files.h"
#include "support/scratch_net.h"
#include "support/sjis_literal.h"
#include "support/tools.h"
#include "platform/sjis.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zelk {
namespace {

namespace fs = std::filesystem;
using netdb::BoardRecord;
using pads::UploadForm;

// name12 has to be exactly 12 bytes, 8 of base name, a dot and 3 of extension, or the size and
// uploader columns behind it move. The line is filled to 80 bytes, the record size, so that
// several results can be joined into a list file.
std::string entryLine(const std::string& name12) {
  std::string line = "   1 " + name12 + "    1000    *ABC00001 a comment";
  line.resize(80, ' ');
  return line;
}

using testsupport::crlf;

// The console, the context and the scratch directory come from ScratchNet; the constructor points
// every path the pads use into that directory. Both duplicate checks start switched on, so a test
// that is about one of them has to turn the other off itself.
struct PadsTest : ::testing::Test, testsupport::ScratchNet {
  // Short, so that the upload directory fits on row 1 beside a file name.
  PadsTest() : ScratchNet("zpad") {
    fs::create_directories(dir / "up");
    ctx.settings.PAD = dir.string();
    ctx.settings.UP_DIR = (dir / "up").string();
    ctx.settings.SIGN = "-- me";
    ctx.settings.UPCHECK = 1;
    ctx.settings.UPPADCHECK = 1;
    ctx.net.logHeader = "NIF";
    ctx.net.name = "Test net";
    ctx.net.sendTextFile = (dir / "NIF.TXT").string();
    ctx.composeFile = (dir / "ZELKtext.tmp").string();
    // An "editor" that adds one line to the file it is given, and notes the file's name.
    std::ofstream(dir / "ed.sh") << "printf 'added\\r\\n' >> \"$1\"; printf '%s\\n' \"$1\" >> '"
                                 << (dir / "edited").string() << "'\n";
    // The script path is quoted for the shell, and the file to edit reaches the script as $1. The
    // line it adds matters beyond the edit itself: a report is queued only if the editor changed
    // its text.
    ctx.settings.EDITOR = "sh '" + (dir / "ed.sh").string() + "'";
  }
  void write(const std::string& name, const std::string& bytes) {
    testsupport::writeBytes(dir / name, bytes);
  }
  std::string read(const std::string& name) const { return testsupport::slurp(dir / name); }
  std::string padPath() const { return (dir / "NIF_U.PAD").string(); }
  // The tests append file names straight to this result, so it has to end in a separator, which
  // UP_DIR as set above lacks.
  std::string upDir() const { return S_EN(ctx.settings.UP_DIR, 2); }
  std::string screenText() const { return con.dump(); }
};

// ---- Entries ------------------------------------------------------------------------------

TEST_F(PadsTest, EntryLayouts) {
  BoardRecord upl1 = BoardRecord::fromLine(SJ(" |----[UPL1]                ■  7:Uploads"));
  EXPECT_EQ(pads::BoardUploadEntry(UploadForm::Bracket, upl1, "ABC.LZH", "test", "C:\\UP\\", std::nullopt),
            std::vector<std::string>{"UPL1 ABC.LZH test"});
  // The host-direct form needs the board's number, here 7 for "F7", and not its name. With no
  // description the answer is "n" and the file's path follows at once.
  EXPECT_EQ(
      pads::BoardUploadEntry(UploadForm::HostDirect, upl1, "ABC.LZH", SJ("説明"), "C:\\UP\\", std::nullopt),
      (std::vector<std::string>{"F7", "cu", "ABC.LZH", SJ("説明"), "n", "C:\\UP\\ABC.LZH", "....", "...."}));
  // A description turns the answer into "y" and puts its lines before the path, closed by "/es".
  // The empty string is a line of its own and must come through as a blank line.
  EXPECT_EQ(pads::BoardUploadEntry(UploadForm::HostDirect, upl1, "ABC.LZH", "c", "C:\\UP\\",
                                   std::vector<std::string>{"line 1", ""}),
            (std::vector<std::string>{"F7", "cu", "ABC.LZH", "c", "y", "line 1", "", "/es", "C:\\UP\\ABC.LZH",
                                      "....", "...."}));

  std::vector<std::string> ids{"ABC00012", "ABC00345"};
  struct Case {
    int bMail;
    std::optional<std::vector<std::string>> message;
    std::vector<std::string> want;
  };
  // The braces appear only when B_MAIL is 0 and there is a message; then a blank line and the
  // signature follow the text. B_MAIL 1 leaves a given message out, so the first two cases end in
  // the same single line.
  const Case cases[] = {
      {1, std::vector<std::string>{"hi"}, {"#MAIL ABC00012;ABC00345 ABC.LZH"}},
      {0, std::nullopt, {"#MAIL ABC00012;ABC00345 ABC.LZH"}},
      {0,
       std::vector<std::string>{"hi", "there"},
       {"#MAIL ABC00012;ABC00345 ABC.LZH {", "hi", "there", "", "-- me", "}"}},
  };
  for (const Case& c : cases) {
    ctx.settings.B_MAIL = c.bMail;
    // The first ID carries two trailing blanks. They have to be trimmed before the IDs are joined
    // with ";".
    EXPECT_EQ(pads::BinaryMailEntry(ctx, {"ABC00012  ", "ABC00345"}, "ABC.LZH", c.message), c.want)
        << c.bMail;
  }
}

// The first append creates the pad. The later one meets a last line without a line end and has to
// supply it, otherwise "C 3" would be glued to "edited by hand".
TEST_F(PadsTest, AppendKeepsTheUsersLastLineWhole) {
  EXPECT_EQ(pads::AppendToPad(ctx, {padPath(), {"A 1", "B 2"}, ""}), 0);
  EXPECT_EQ(read("NIF_U.PAD"), "A 1\r\nB 2\r\n");
  write("NIF_U.PAD", "edited by hand");
  EXPECT_EQ(pads::AppendToPad(ctx, {padPath(), {"C 3"}, ""}), 0);
  EXPECT_EQ(read("NIF_U.PAD"), "edited by hand\r\nC 3\r\n");
  // The pad path is asked for again below because padPath() is built from the scratch directory
  // and does not follow this setting. No keys are scripted, so the wait for a key throws and
  // leaves the message on the screen to be read.
  ctx.settings.PAD = (dir / "missing").string();
  // Said until a key is pressed: the file as the host names it, and why.
  EXPECT_THROW(pads::AppendToPad(ctx, {members::UploadPadPathFor(ctx), {"D"}, ""}),
               platform::KeyScriptExhausted);
  EXPECT_NE(ctx.lastError, 0);
  std::string shown = con.rowText(2);
  shown.erase(shown.find_last_not_of(' ') + 1); // the message goes on on row 3
  shown += con.rowText(3);
  EXPECT_NE(shown.find("MISSING/NIF_U.PAD"), std::string::npos) << shown;
  EXPECT_NE(shown.find("ディレクトリがありません"), std::string::npos) << shown;
}

TEST_F(PadsTest, DescriptionForThePadIsTheLastOfTxtAndHed) {
  EXPECT_EQ(pads::PadDescription(ctx, "ABC", "ABC.LZH"), std::nullopt);
  write("up/ABC.DOC", "doc\r\n");
  EXPECT_EQ(pads::PadDescription(ctx, "ABC", "ABC.LZH"), std::nullopt);
  write("up/ABC.TXT", "txt\r\n");
  EXPECT_EQ(pads::PadDescription(ctx, "ABC", "ABC.LZH"), std::vector<std::string>{"txt"});
  EXPECT_EQ(pads::PadDescription(ctx, "ABC", "abc.txt"), std::nullopt); // the upload itself
  write("up/abc.hed", "hed 1\r\nhed 2\r\n");
  EXPECT_EQ(pads::PadDescription(ctx, "ABC", "ABC.LZH"), (std::vector<std::string>{"hed 1", "hed 2"}));
  // The upload is ABC.TXT, so that file is skipped, but the .HED beside it still supplies the
  // description.
  EXPECT_EQ(pads::PadDescription(ctx, "ABC", "ABC.TXT"), (std::vector<std::string>{"hed 1", "hed 2"}));
}

// ---- Duplicate checks -----------------------------------------------------------------------

struct DuplicateTest : PadsTest {
  // The board file mixes lines the check has to get past with boards that have hits: a group line,
  // a record without a colon, which counts as number 0, and board 9, for which no list is written.
  // Numbers 5 and 123 lead to ABC0005.QMV and ABC0123.QMV.
  DuplicateTest() {
    write("ZELK.FBD", BoardRecord::fromLine(SJ(" ● (ソフト)")).bytes() +
                          BoardRecord::makeFileBoard("FIVE", "  5", "Five").bytes() +
                          BoardRecord::makeFileBoard("BIG", "123", "Big").bytes() +
                          BoardRecord::fromLine(SJ(" |----[NOCOLON]   ■ no number")).bytes() +
                          BoardRecord::makeFileBoard("NOLIST", "  9", "No list").bytes());
    write("ABC0005.QMV", entryLine("XABC    .LZH") + entryLine(SJ("漢字    .LZH")));
    write("ABC0123.QMV", entryLine("abc     .lzh"));
  }
};

TEST_F(DuplicateTest, BoardCheckComparesWholeNamesIgnoringAsciiCase) {
  struct Case {
    const char* name;
    bool hit;
  };
  // Blanks in the name are dropped before comparing, so "ABC     .LZH" meets the stored "abc
  // .lzh". "BC.LZH" is the tail of two stored names and must still miss, since only whole names
  // count. Case is ignored also where double-byte characters stand in front.
  const Case cases[] = {{"ABC     .LZH", true}, {"XABC.LZH", true}, {"BC.LZH", false},
                        {"漢字.LZH", true},     {"漢字.lzh", true}, {"OTHER.LZH", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(pads::CheckDuplicates(ctx, SJ(c.name)), c.hit) << c.name;
    EXPECT_EQ(screenText().find(U8(SJ("《同名ﾌｧｲﾙが存在します》"))) != std::string::npos, c.hit) << c.name;
  }
  pads::CheckDuplicates(ctx, "ABC.LZH");
  // A hit shows the record of the board it was found on: abc.lzh is in the list of board 123, so
  // the BIG line must be on the screen.
  EXPECT_NE(screenText().find(U8(BoardRecord::makeFileBoard("BIG", "123", "Big").bytes())),
            std::string::npos);
  // The pad check is still on, but no pad has been written, so nothing is left that could report a
  // hit.
  ctx.settings.UPCHECK = 0;
  EXPECT_FALSE(pads::CheckDuplicates(ctx, "ABC.LZH"));
}

// The check reads a board's entries where the cutter put them and the board list screen opens
// them: a board line whose number is no number names board 0's list.
TEST_F(DuplicateTest, ABoardWithoutANumberIsCheckedInBoardZerosList) {
  // ABC0012.QMV is there to catch a lenient reading: "12A" cut at the letter, or "1 2" with its
  // blank skipped, would give 12 and find TWELVE.LZH.
  write("ABC0000.QMV", entryLine("ZERO    .LZH"));
  write("ABC0012.QMV", entryLine("TWELVE  .LZH"));
  for (const char* number : {"   ", "12A", "1 2", "-1 "}) {
    // The board file is replaced by this one record, so a hit can come only from the list that its
    // number leads to.
    write("ZELK.FBD", BoardRecord::makeFileBoard("ODD", number, "Odd").bytes());
    EXPECT_TRUE(pads::CheckDuplicates(ctx, "ZERO.LZH")) << number;
    EXPECT_FALSE(pads::CheckDuplicates(ctx, "TWELVE.LZH")) << number;
  }
}

// Unlike the board check, this one looks for the name anywhere in a line, ignoring case:
// "xabc.lzh" counts as a hit for ABC.LZH. "XBC.LZH" does not contain the name and "YBC.LZH" is in
// no line.
TEST_F(DuplicateTest, PadCheckFindsTheNameInsideLines) {
  // With the board check off, a true result can come only from the pad. The fixture's board 123
  // also holds abc.lzh and would hide a pad check that finds nothing.
  ctx.settings.UPCHECK = 0;
  write("NIF_U.PAD", "UPL1 XBC.LZH old\r\nF7\r\ncu\r\nxabc.lzh\r\n");
  EXPECT_TRUE(pads::CheckDuplicates(ctx, "ABC.LZH"));
  EXPECT_NE(screenText().find(U8(SJ("《そのﾌｧｲﾙは既にUPpad に登録されています》"))), std::string::npos);
  EXPECT_NE(screenText().find("xabc.lzh"), std::string::npos);
  EXPECT_FALSE(pads::CheckDuplicates(ctx, "YBC.LZH"));
  ctx.settings.UPPADCHECK = 2; // only 1 turns the pad check on
  EXPECT_FALSE(pads::CheckDuplicates(ctx, "ABC.LZH"));
}

TEST_F(DuplicateTest, BothChecksLeaveTheBoardCheckOnTheScreen) {
  write("NIF_U.PAD", "UPL1 ONLYPAD.LZH x\r\nUPL1 XABC.LZH y\r\n");
  // A hit in the pad only: the board heading, no hit lines, and the flag.
  int beeps = con.beeps();
  // The result is true if either check hits. The board check runs second and takes over the
  // screen, so the pad line that caused the hit is no longer there to see.
  EXPECT_TRUE(pads::CheckDuplicates(ctx, "ONLYPAD.LZH"));
  EXPECT_EQ(con.beeps(), beeps + 1);
  EXPECT_NE(screenText().find(U8(SJ("同名ﾌｧｲﾙがｱｯﾌﾟﾛｰﾄﾞされているかどうかのﾁｪｯｸを行います"))),
            std::string::npos);
  EXPECT_EQ(screenText().find("ONLYPAD"), std::string::npos);
  // Hits in both: the board's notice is left out, its records are shown.
  EXPECT_TRUE(pads::CheckDuplicates(ctx, "XABC.LZH"));
  EXPECT_EQ(screenText().find(U8(SJ("《同名ﾌｧｲﾙが存在します》"))), std::string::npos);
  EXPECT_NE(screenText().find(U8(entryLine("XABC    .LZH"))), std::string::npos);
}

// A duplicate asks whether to go on: only "Y" in either case does; no duplicate asks nothing.
TEST_F(DuplicateTest, DuplicateAsksWhetherToGoOn) {
  struct Case {
    const char* name;
    const char* keys;
    bool goOn;
    size_t keysLeft;
  };
  // The last column tells whether a question was asked. OTHER.LZH has no duplicate, so its "y"
  // must still be waiting in the script afterwards; in the other cases the answer has been read.
  const Case cases[] = {{"XABC.LZH", "y", true, 0},
                        {"XABC.LZH", "Y", true, 0},
                        {"XABC.LZH", "n", false, 0},
                        {"XABC.LZH", "<Enter>", false, 0},
                        {"OTHER.LZH", "y", true, 1}};
  for (const Case& c : cases) {
    con.type(c.keys);
    EXPECT_EQ(pads::GoOnDespiteDuplicates(ctx, c.name), c.goOn) << c.name << " " << c.keys;
    EXPECT_EQ(con.pendingKeys(), c.keysLeft) << c.name << " " << c.keys;
    while (con.pendingKeys() > 0) con.readKey();
    // Asked or not, the checks' findings are not left behind.
    if (c.keysLeft == 0) {
      EXPECT_EQ(screenText().find("XABC"), std::string::npos) << c.keys;
    }
  }
}

// ---- Upload-file chooser ---------------------------------------------------------------------

struct ChooserTest : PadsTest {
  // The numbers have three digits so that name order is number order. A cell's place in the grid
  // can then be worked out from the number alone: with four columns, F005 is the first cell of the
  // second row.
  void files(int n) {
    for (int k = 1; k <= n; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "F%03d.LZH", k);
      write(std::string("up/") + name, "x");
    }
  }
  std::string choose(const std::string& keys) {
    con.type(keys);
    return pads::ChooseUploadFile(ctx);
  }
};

// Four names are counted as hidden: a base name of nine characters, one with a blank, one with two
// dots and one with an extension of four characters. What stays is two files and the directory,
// which comes after the files.
TEST_F(ChooserTest, GridOfSafeNamesWithDirectoriesAndFreeSpace) {
  for (const char* name : {"abc.lzh", "readme", "long_name.lzh", "a b.lzh", "two.dots.x", "ab.long"})
    write(std::string("up/") + name, "x");
  fs::create_directories(dir / "up" / "sub");
  EXPECT_EQ(choose("<Esc>"), "");
  EXPECT_EQ(con.rowBytes(1), fitField(upDir(), 80));
  // Each cell is 18 columns wide, 12 for the name and 6 blank or used for "<DIR>", so three cells
  // fill the 54 bytes compared.
  EXPECT_EQ(con.rowBytes(2).substr(0, 54), "abc     .lzh      readme  .         sub      <DIR>    ");
  EXPECT_EQ(con.rowText(3).substr(0, 3), " 2 ");
  EXPECT_NE(con.rowText(3).find(U8(SJ("表示しない名前 4"))), std::string::npos);
  // The cursor moves onto files and directories, never onto the summary row; a directory is
  // not chosen; Enter returns the cell as shown.
  EXPECT_EQ(choose("<Down><Right><Right><Right><Enter><Left><Enter>"), "readme  .   ");
  EXPECT_EQ(choose("<Right><Left><Enter>"), "abc     .lzh");
}

TEST_F(ChooserTest, CursorStaysInsideRowsTwoToTwentyFiveAndFourColumns) {
  con.planes().resize(30);
  // The new height has to be detected after the planes are resized, or the chooser would still lay
  // out its grid for the old number of rows.
  DetectScreenRows(scr);
  files(110); // more than the 96 cells of rows 2-25
  std::string keys;
  for (int i = 0; i < 40; ++i) keys += "<Down>";
  for (int i = 0; i < 6; ++i) keys += "<Right>";
  // 24 rows of 4 cells hold 96 names. The 40 Downs and 6 Rights are more than the 23 and 3 needed,
  // so the cursor must stop in the last cell, F096, at row 25 and column offset 3 * 18 = 54. The
  // 110 - 96 = 14 names without a cell are counted as hidden.
  EXPECT_EQ(choose(keys + "<Enter>"), "F096    .LZH");
  EXPECT_EQ(con.rowBytes(25).substr(54, 12), "F096    .LZH");
  EXPECT_NE(con.rowText(26).find(U8(SJ("表示しない名前 14"))), std::string::npos);
  // 'W' marks the cell under the cursor over its full 18 columns, 'w' the ones beside it.
  EXPECT_EQ(con.rowColours(25).substr(54, 18), std::string(18, 'W'));
  EXPECT_EQ(con.rowColours(25).substr(36, 18), std::string(18, 'w'));
}

// On 25 rows the grid and its summary stop at row 24: the last row names the keys.
TEST_F(ChooserTest, FullGridLeavesTheLastRowToTheKeys) {
  // Rows 2-23 hold 22 * 4 = 88 cells, so F088 is the last name shown and 110 - 88 = 22 are counted
  // in the summary on row 24.
  files(110);
  EXPECT_EQ(choose("<Esc>"), "");
  EXPECT_EQ(con.rowBytes(23).substr(54, 12), "F088    .LZH");
  EXPECT_NE(con.rowText(24).find(U8(SJ("表示しない名前 22"))), std::string::npos) << con.rowText(24);
  EXPECT_EQ(con.rowText(25).rfind(U8(SJ(" ↑↓←→ 移動   RETURN 選択   X UP_PAD 編集   ESC 中止")), 0), 0u)
      << con.rowText(25);
}

TEST_F(ChooserTest, EmptyDirectoryGivesBlanksAndXEditsTheIdHeaderPad) {
  // Enter on an empty grid returns the cell as it is, twelve blanks, which callers can tell from
  // the empty string that ESC gives. Up and Right have nowhere to go, so the cursor colour stays
  // on the first cell.
  EXPECT_EQ(choose("x<Up><Right><Enter>"), std::string(12, ' '));
  EXPECT_EQ(read("edited"), padPath() + "\n");
  EXPECT_EQ(con.rowColours(2).substr(0, 18), std::string(18, 'W'));
}

// ---- Registration, report, message boards ------------------------------------------------------

struct RegisterTest : PadsTest {
  // Record numbers count from 1: record 2 is the only board here that takes an upload in bracket
  // form, between a group line and a board without a name. On the message side only record 3 can
  // be chosen, which is why the key scripts go down twice before Enter.
  RegisterTest() {
    write("ZELK.FBD",
          BoardRecord::fromLine(SJ(" ● (ソフト)")).bytes() +
              BoardRecord::fromLine(SJ(" |----[UPL1]                ■  7:Uploads to test")).bytes() +
              BoardRecord::fromLine(SJ(" |----                      ■  8:no name")).bytes());
    write("ZELK.MBD", BoardRecord::fromLine(SJ(" |----<BR>[SYS]            ■  1:closed")).bytes() +
                          BoardRecord::fromLine(SJ(" |----[CHAT]              -□  2:glued")).bytes() +
                          BoardRecord::fromLine(SJ(" |----[FREE]               □  3:free talk")).bytes());
    write("up/ABC.LZH", "data");
    // EXPECT is used because the fatal ASSERT macros cannot stand in a constructor. The file is
    // opened after its records are written and stays open for the whole test, as RegisterUpload
    // works on the caller's handle.
    EXPECT_EQ(fbd.open(ctx.settings.MAKE_DIR + "ZELK.FBD", platform::OpenMode::Random, 80), 0);
    ctx.cursors.boardList = 2;
  }
  // A script has to fit exactly. Too few keys make the console throw; keys left over fail the
  // check here, which would mean that a question was skipped.
  void registerUpload(UploadForm form, const std::string& keys) {
    con.type(keys);
    pads::RegisterUpload(ctx, fbd, form);
    EXPECT_EQ(con.pendingKeys(), 0u);
  }
  // The order shows when each part is added: heading and upload notice before the editor runs,
  // "added" by the editor, then a blank line, the signature and "/es" once it has returned.
  std::string report(const std::string& title) const {
    return crlf({"DW;FREE;" + title + ";Y", SJ("  《 ABC.LZH 》 を FileBoard : ") + "  7:Uploads to test",
                 std::string(40, ' ') + SJ("にアップロードしました。"), "added", "", "-- me", "/es"});
  }
  platform::File fbd;
};

TEST_F(RegisterTest, BracketFormWritesThePadEntryAndTheReport) {
  // Enter on the two boards that cannot be chosen does nothing; the third is chosen.
  registerUpload(UploadForm::Bracket, "<Enter>test<Enter><Enter><Down><Enter><Down><Enter>News<Enter>");
  EXPECT_EQ(read("NIF_U.PAD"), "UPL1 ABC.LZH test\r\n");
  EXPECT_EQ(read("NIF.TXT"), report("News"));
  // The cursor remembers the board that was chosen. Tests that run the same keys again therefore
  // have to set it back to 1 first.
  EXPECT_EQ(ctx.cursors.messageBoard, 3);
  EXPECT_FALSE(fs::exists(dir / "ZELKtext.tmp"));
}

TEST_F(RegisterTest, HostDirectCarriesTheHedDescriptionWhileThePreviewShowsIt) {
  write("up/ABC.DOC", "doc line\r\n");
  write("up/ABC.HED", "hed line 1\r\nhed line 2\r\n");
  // The grid holds ABC.DOC, ABC.HED, ABC.LZH.
  con.setIdleAllowance(0);
  con.type("<Right><Right><Enter>");
  // The keys end at the comment prompt, and running out of them throws. That stops the run with
  // the preview still on the screen and before anything is written, so the full script below
  // starts from an unchanged pad.
  EXPECT_THROW(pads::RegisterUpload(ctx, fbd, UploadForm::HostDirect), platform::KeyScriptExhausted);
  // ABC.DOC is present too, but the preview names and shows the .HED file.
  EXPECT_EQ(con.rowBytes(1), fitField(upDir() + "ABC.LZH >>> ABC.HED", 80));
  EXPECT_EQ(con.rowText(3), fitField("hed line 1", 80));
  EXPECT_EQ(trimRightAscii(con.rowText(25)), " RETURN 登録   RETURN だけか ESC でﾌｧｲﾙの選択に戻る");
  con.setIdleAllowance(1000);
  registerUpload(UploadForm::HostDirect, "<Right><Right><Enter>desc<Enter><Esc>");
  EXPECT_EQ(read("NIF_U.PAD"), crlf({"F7", "cu", "ABC.LZH", "desc", "y", "hed line 1", "hed line 2", "/es",
                                     upDir() + "ABC.LZH", "....", "...."}));
  EXPECT_FALSE(fs::exists(dir / "NIF.TXT")); // ESC in the board chooser: no report
}

TEST_F(RegisterTest, UploadedTextFileIsNotItsOwnPreview) {
  struct Case {
    const char* what;
    const char* keys;
    bool hed;
    const char* row1;
    std::vector<std::string> pad;
  } cases[] = {
      {"alone", "<Right><Enter>", false, "MEMO2.TXT", {"F7", "cu", "MEMO2.TXT", "memo", "n"}},
      {"with a .HED",
       "<Right><Right><Enter>",
       true,
       "MEMO2.TXT >>> MEMO2.HED",
       {"F7", "cu", "MEMO2.TXT", "memo", "y", "hed", "/es"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Entries are appended, so the pad of the round before has to go, or the comparison would see
    // both. The .HED file is removed so that each case alone decides whether there is one.
    fs::remove(dir / "NIF_U.PAD");
    fs::remove(dir / "up/MEMO2.HED");
    write("up/MEMO2.TXT", "the text itself\r\n");
    if (c.hed) write("up/MEMO2.HED", "hed\r\n");
    // The grid holds ABC.LZH, [MEMO2.HED,] MEMO2.TXT.
    con.setIdleAllowance(0);
    con.type(c.keys);
    EXPECT_THROW(pads::RegisterUpload(ctx, fbd, UploadForm::HostDirect), platform::KeyScriptExhausted);
    EXPECT_EQ(con.rowBytes(1), fitField(upDir() + c.row1, 80));
    EXPECT_EQ(con.rowText(3).find("the text itself"), std::string::npos);
    con.setIdleAllowance(1000);
    registerUpload(UploadForm::HostDirect, std::string(c.keys) + "memo<Enter><Esc>");
    std::vector<std::string> pad = c.pad;
    // The empty string stands for the upload's full path, which depends on the scratch directory
    // and follows the answer or the description in every host-direct entry.
    for (const char* tail : {"", "....", "...."}) pad.push_back(*tail ? tail : upDir() + "MEMO2.TXT");
    EXPECT_EQ(read("NIF_U.PAD"), crlf(pad));
  }
}

TEST_F(RegisterTest, PreviewIsCutToTheListRows) {
  std::string lines;
  for (int k = 1; k <= 30; ++k) lines += "line " + std::to_string(k) + std::string(90, '-') + "\r\n";
  write("up/ABC.ﾎｿｸ", lines); // host names are UTF-8
  con.setIdleAllowance(0);
  con.type("<Enter>");
  EXPECT_THROW(pads::RegisterUpload(ctx, fbd, UploadForm::HostDirect), platform::KeyScriptExhausted);
  EXPECT_EQ(con.rowBytes(1), fitField(upDir() + "ABC.LZH >>> ABC" + SJ(".ﾎｿｸ"), 80));
  EXPECT_EQ(con.rowText(20), fitField(("line 18" + std::string(90, '-')).substr(0, 78), 80));
  EXPECT_EQ(con.rowText(21), std::string(80, ' '));
}

TEST_F(RegisterTest, WaysOutWithoutAnEntry) {
  // Board 7 is the one the cursor is on, so this entry makes each choice of ABC.LZH ask the
  // duplicate question. That is why the scripts below answer "n" or "y" right after the first
  // Enter.
  write("ABC0007.QMV", entryLine("ABC     .LZH"));
  const std::string before = "UPL1 OTHER.LZH x\r\n";
  write("NIF_U.PAD", before);
  struct Case {
    const char* keys;
    int boardRecord;
  };
  // The two empty scripts check that nothing is even asked: a board record that cannot take the
  // bracket form must return before any key is read, since a read would throw.
  const Case cases[] = {
      {"<Esc>", 2},                // ESC in the file chooser
      {"<Enter>n", 2},             // duplicate question answered "n"
      {"<Enter>y<Enter><Esc>", 2}, // empty comment: back to the chooser, then ESC
      {"<Enter>y<Esc><Esc>", 2},   // cancelled comment
      {"", 3},                     // bracket form on a record without a name
      {"", 1},                     // a group line
  };
  for (const Case& c : cases) {
    ctx.cursors.boardList = c.boardRecord;
    registerUpload(UploadForm::Bracket, c.keys);
    EXPECT_EQ(read("NIF_U.PAD"), before) << c.keys;
  }
  ctx.cursors.boardList = 2;
  // The same duplicate, this time answered "Y" and given a comment, does go in behind the existing
  // line. ESC in the message board chooser gives up only the report, not the entry.
  registerUpload(UploadForm::Bracket, "<Enter>Ydup<Enter><Esc>");
  EXPECT_EQ(read("NIF_U.PAD"), before + "UPL1 ABC.LZH dup\r\n");
}

TEST_F(RegisterTest, UnchangedReportIsNotQueuedButThePadEntryStays) {
  // This editor leaves its file as it was. An unchanged text counts as no report, so only the pad
  // entry is made and the notice has to say so.
  std::ofstream(dir / "ed.sh") << "true\n";
  registerUpload(UploadForm::Bracket, "<Enter>c<Enter><Down><Down><Enter>T<Enter>");
  EXPECT_EQ(read("NIF_U.PAD"), "UPL1 ABC.LZH c\r\n");
  EXPECT_FALSE(fs::exists(dir / "NIF.TXT"));
  EXPECT_TRUE(ctx.screen.notice.starts_with(SJ("文章は入れずにアップロードPADに入れました: ")) &&
              ctx.screen.notice.ends_with("NIF_U.PAD"))
      << ctx.screen.notice;
}

// Registration with its report, swept: a failed or killed file operation anywhere leaves both
// the pad entry and the report or neither (the report's text then stays in the work file).
TEST_F(RegisterTest, EntryAndReportAreAllOrNothingUnderEveryFault) {
  // Only the file being edited is touched here; the fixture's script would also write its list of
  // edited names into the directory that is being swept.
  std::ofstream(dir / "ed.sh") << "printf 'added\\r\\n' >> \"$1\"\n";
  testsupport::FaultSweep sweep{ctx, dir,
                                [&] {
                                  // Both files start with an older line, so that an append that
                                  // was lost or half done can be told from an untouched file. The
                                  // message board cursor is set back as well: a finished run
                                  // leaves it on 3, and the two Downs in the script count from 1.
                                  write("NIF_U.PAD", "UPL1 OTHER.LZH x\r\n");
                                  write("NIF.TXT", "UM;Y;memo\r\n");
                                  fs::remove(dir / "ZELKtext.tmp");
                                  ctx.cursors.messageBoard = 1;
                                },
                                [&] {
                                  con.type("<Enter>test<Enter><Down><Down><Enter>News<Enter>");
                                  pads::RegisterUpload(ctx, fbd, UploadForm::Bracket);
                                },
                                "ZELKtext.tmp"};
  sweep.run();
}

// A pad that cannot be written: with the report or without it, nothing goes in, the screen
// names the pad and keeps the comment, and the report's text stays in the work file.
TEST_F(RegisterTest, UnwritablePadTakesNothingAndSaysWhatWasTyped) {
  const struct {
    const char* keys;
    bool report;
  } cases[] = {
      {"<Enter>my comment<Enter><Down><Down><Enter>News<Enter>", true},
      {"<Enter>my comment<Enter><Esc>", false},
  };
  ctx.settings.PAD = (dir / "missing").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    fs::remove(dir / "ZELKtext.tmp");
    ctx.cursors.messageBoard = 1;
    con.setIdleAllowance(0);
    con.type(c.keys);
    // Both scripts are complete, so the exception comes from the error message waiting for a key,
    // which keeps it on the screen for the checks below.
    EXPECT_THROW(pads::RegisterUpload(ctx, fbd, UploadForm::Bracket), platform::KeyScriptExhausted);
    con.setIdleAllowance(1000);
    EXPECT_FALSE(fs::exists(dir / "NIF.TXT"));
    EXPECT_NE(ctx.lastError, 0);
    const std::string shown = screenText();
    EXPECT_NE(shown.find("MISSING/NIF_U.PAD"), std::string::npos) << shown;
    EXPECT_NE(shown.find("my comment"), std::string::npos) << shown;
    // The work file exists only where a report was written. Without one there is no text to keep,
    // and the comment is saved only by being shown.
    EXPECT_EQ(fs::exists(dir / "ZELKtext.tmp"), c.report);
    if (c.report) {
      EXPECT_NE(read("ZELKtext.tmp").find("News;Y"), std::string::npos);
    }
  }
}

// The flag asks for the heading that belongs to an upload report; with false, row 2 stays blank.
// If the list is missing the chooser returns the empty string.
TEST_F(RegisterTest, MessageBoardChooserHeadingAndEmptyList) {
  con.setIdleAllowance(0);
  con.type("");
  EXPECT_THROW(pads::ChooseMessageBoard(ctx, true), platform::KeyScriptExhausted);
  EXPECT_EQ(con.rowBytes(2).substr(0, 60),
            SJ("ｱｯﾌﾟﾛｰﾄﾞの報告をﾎﾞｰﾄﾞに書き込みます。ESC で書き込みを中止します").substr(0, 60));
  EXPECT_THROW(pads::ChooseMessageBoard(ctx, false), platform::KeyScriptExhausted);
  EXPECT_EQ(con.rowText(2), std::string(80, ' '));
  con.setIdleAllowance(1000);
  fs::remove(dir / "ZELK.MBD");
  con.type("<idle><Enter>"); // the key that ends the message about the missing list
  EXPECT_EQ(pads::ChooseMessageBoard(ctx, true), "");
}

// W with no message boards cut: a message says why nothing can be chosen, and one key ends it.
TEST_F(RegisterTest, NoMessageBoardsToChooseSaysWhy) {
  fs::remove(dir / "ZELK.MBD");
  con.setIdleAllowance(0);
  EXPECT_THROW(pads::WriteOnBoard(ctx), platform::KeyScriptExhausted);
  EXPECT_EQ(con.rowText(3).rfind(U8(SJ("書き込めるﾎﾞｰﾄﾞがありません。")), 0), 0u) << con.rowText(3);
  EXPECT_EQ(con.rowText(4).rfind(U8(SJ("ﾒｯｾｰｼﾞﾎﾞｰﾄﾞの一覧 ")), 0), 0u) << con.rowText(4);
  EXPECT_NE(con.dump().find("ZELK.MBD"), std::string::npos);
  EXPECT_EQ(con.dump().find("\\ZELK.MBD"), std::string::npos) << "a DOS path: " << con.dump();
  con.setIdleAllowance(1000);
  con.type("<idle>x");
  pads::WriteOnBoard(ctx);
  EXPECT_EQ(con.pendingKeys(), 0u);
  EXPECT_FALSE(fs::exists(dir / "NIF.TXT"));
}

TEST_F(RegisterTest, BoardListKeysStartRegistrationAndBoardWrite) {
  // The list screen reaches the pads through the command interface, where the form is a plain
  // number: 1 is host-direct and other values are taken as the bracket form.
  struct : test::FakeCommands {
    void registerUpload(Context& c, platform::File& fileBoards, int form) override {
      pads::RegisterUpload(c, fileBoards, form == 1 ? UploadForm::HostDirect : UploadForm::Bracket);
    }
    void writeOnBoard(Context& c) override { pads::WriteOnBoard(c); }
  } commands;
  ctx.setCommands(commands);
  // The first registration puts ABC.LZH into the pad. With the pad check on, the second would ask
  // about the duplicate, and that question would eat the keys meant for the comment.
  ctx.settings.UPPADCHECK = 0;
  ctx.cursors.boardList = 1;
  // The first "u" is on the group line and does nothing. After Down, "u" registers in bracket form
  // and Shift-F10 in host-direct form, each giving up its report with ESC. "w" then writes on
  // board FREE, and the last ESC leaves the list.
  con.type("u<Down>u<Enter>one<Enter><Esc>"
           "<S-F10><Enter>two<Enter><Esc>"
           "w<Down><Down><Enter>Hello<Enter><Esc>");
  EXPECT_EQ(members::FileBoardListScreen(ctx, fbd), "__NET__");
  EXPECT_EQ(read("NIF_U.PAD"), crlf({"UPL1 ABC.LZH one", "F7", "cu", "ABC.LZH", "two", "n",
                                     upDir() + "ABC.LZH", "....", "...."}));
  // Writing on a board directly uses the same frame as an upload report, but without the two lines
  // that name the uploaded file.
  EXPECT_EQ(read("NIF.TXT"), crlf({"DW;FREE;Hello;Y", "added", "", "-- me", "/es"}));
}

// ---- For terminal programs that read the locale's encoding -----------------------------------

// The send-text file and the pads in the locale's encoding, headed by their names; a character
// the encoding lacks is said with its place; the Shift-JIS files stay as they are.
TEST_F(PadsTest, SendTextAndPadsInTheLocalesEncoding) {
  // ① and 髙 exist in the Shift-JIS variant these files use but not in EUC-JP, so only the EUC case
  // has something to replace.
  const std::string sendText = SJ("UM;Y;メモ①おわり\r\n"), pad = SJ("#MAIL ABC00001 髙橋.LZH\r\n");
  write("NIF.TXT", sendText);
  write("NIF_U.PAD", pad);
  struct Case {
    const char* lang;
    std::string text;
    std::vector<std::string> problems;
  };
  const std::string padName = members::UploadPadPathFor(ctx);
  const std::string head1 = "==> " + ctx.net.sendTextFile + " <==\r\n", head2 = "==> " + padName + " <==\r\n";
  auto euc = [](const std::string& utf8) { return platform::utf8ToCodeset("EUC-JP", utf8); };
  // The reported column counts characters and not bytes: ① follows "UM;Y;" and two double-byte
  // characters, so it is the 8th, though it starts at byte 10. In the pad 15 ASCII characters
  // stand before 髙, hence 16.
  const Case cases[] = {
      {"C.UTF-8", head1 + "UM;Y;メモ①おわり\r\n" + head2 + "#MAIL ABC00001 髙橋.LZH\r\n", {}},
      {"ja_JP.SJIS", head1 + sendText + head2 + pad, {}},
      {"ja_JP.eucJP",
       euc(head1 + "UM;Y;メモ?おわり\r\n" + head2 + "#MAIL ABC00001 ?橋.LZH\r\n"),
       {ctx.net.sendTextFile + " 1 行 8 桁: この文字コードにない文字 U+2460 を ? にしました",
        padName + " 1 行 16 桁: この文字コードにない文字 U+9AD9 を ? にしました"}},
  };
  for (const Case& c : cases) {
    // LC_ALL and LC_CTYPE take precedence over LANG, so they are unset; a value from the outside
    // would otherwise decide the encoding.
    testsupport::ScopedEnv env{
        {"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}, {"LANG", std::string(c.lang)}};
    std::vector<std::string> problems;
    EXPECT_EQ(pads::SendTextForLocale(ctx, problems), c.text) << c.lang;
    std::vector<std::string> expected;
    // The problem texts come back in Shift-JIS like the program's other messages, whatever
    // encoding the text itself was converted to.
    for (const std::string& p : c.problems) expected.push_back(SJ(p));
    EXPECT_EQ(problems, expected) << c.lang;
  }
  EXPECT_EQ(read("NIF.TXT"), sendText);
  EXPECT_EQ(read("NIF_U.PAD"), pad);
}

} // namespace
} // namespace zelk
