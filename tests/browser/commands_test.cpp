#include "fixture.h"

#include "app/cutscreen.h"
#include "support/fake_commands.h"

#include "filelist/filelist.h"
#include "support/fault_sweep.h"

namespace zelk::test {
namespace {

using testsupport::crlf;
using testsupport::padded;
using testsupport::trimmed;

class Commands : public BrowserTest {
protected:
  std::string padPath() const { return "pad/ABC_D.PAD"; }
};

TEST_F(Commands, LeavingWritesPadRecordsAndFlags) {
  auto lines = writeList(3);
  writeBoards();
  browse(" <Down>k<Esc>"); // download mark on 1, discard mark on 3
  std::string pad = readFile(padPath());
  EXPECT_EQ(pad, "TOOLS 1             ; FILE1   .LZH a file\r\n");
  EXPECT_EQ(readFile("ABC0012.DWN"), crlf({trimmed(lines[0]), trimmed(lines[2])}));
  std::string list = readFile("ABC0012.QMV");
  EXPECT_EQ(list.substr(29, 1), "*");
  EXPECT_EQ(list.substr(80 + 29, 1), " ");
  EXPECT_EQ(list.substr(160 + 29, 1), "*");
}

TEST_F(Commands, LeavingWithoutMarksTouchesNothing) {
  writeList(3);
  writeBoards();
  browse("<Down><Esc>");
  EXPECT_FALSE(exists(padPath()));
  EXPECT_FALSE(exists("ABC0012.DWN"));
}

TEST_F(Commands, OnlyDiscardMarksLeaveNoEmptyPad) {
  writeList(2);
  writeBoards();
  browse("k<Esc>");
  EXPECT_FALSE(exists(padPath()));
  EXPECT_TRUE(exists("ABC0012.DWN"));
}

TEST_F(Commands, OnlyDiscardMarksKeepThePadAsItWas) {
  writeList(2);
  writeBoards();
  writeFile(padPath(), "TOOLS 9 ; HAND.LZH by hand"); // edited by hand, no last line end
  browse("k<Esc>");
  EXPECT_EQ(readFile(padPath()).substr(0, 26), "TOOLS 9 ; HAND.LZH by hand");
}

// Marks that cannot be written (the pad's directory is a plain file) are said, and the list
// comes back with them: nothing is written, nothing is lost.
TEST_F(Commands, MarksThatCannotBeWrittenComeBackWithTheList) {
  writeList(3);
  writeBoards();
  const std::string list = readFile("ABC0012.QMV");
  std::filesystem::remove_all(file("pad"));
  writeFile("pad", "not a directory");
  browseUntilDry(" <Esc><idle><Enter>");    // the failure waits for a key
  EXPECT_EQ(colourAt(11, 1), 6) << row(11); // entry 1, above the cursor, still marked
  EXPECT_EQ(readFile("ABC0012.QMV"), list);
  EXPECT_FALSE(exists("ABC0012.DWN"));
  // Back in the list the marks can be abandoned, which leaves it.
  std::fill(ctx.listMarks.begin(), ctx.listMarks.end(), 0); // a fresh start
  browse(" <Esc><idle><Enter>qy");
  EXPECT_EQ(con.pendingKeys(), 0u);
  EXPECT_EQ(readFile("ABC0012.QMV"), list);
}

TEST_F(Commands, Abandon) {
  struct Case {
    const char* keys;
    bool left;
  } cases[] = {{" q<Enter>", true}, {" qy", true}, {" qn<Esc>", false}, {" qzY", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    writeList(3);
    writeBoards();
    std::filesystem::remove(file(padPath()));
    std::fill(ctx.listMarks.begin(), ctx.listMarks.end(), 0); // a fresh start per case
    try {
      browse(c.keys);
    } catch (const platform::KeyScriptExhausted&) {
      ADD_FAILURE() << "the list was not left: " << c.keys;
    }
    // Abandoned lists write nothing; kept marks are written when the list is left with ESC.
    EXPECT_EQ(exists(padPath()), !c.left);
  }
}

// The question names its keys on the last row; the list's own hint comes back after N.
TEST_F(Commands, AbandonQuestionNamesItsKeys) {
  writeList(3);
  writeBoards();
  browseUntilDry("");
  const std::string listHint = rowBytes(25);
  ASSERT_NE(trimRightAscii(listHint), "");
  struct Case {
    const char* keys;
    std::string hint; // Shift-JIS
  } cases[] = {{" q", sjis(" Y・RETURN 破棄して終了   N 戻る")}, {" qn", listHint}};
  for (const Case& c : cases) {
    std::fill(ctx.listMarks.begin(), ctx.listMarks.end(), 0); // a fresh start per case
    browseUntilDry(c.keys);
    EXPECT_EQ(trimRightAscii(rowBytes(25)), trimRightAscii(c.hint)) << c.keys;
  }
}

TEST_F(Commands, FileNumberJump) {
  writeList(30);
  writeBoards();
  browseUntilDry("j17<Enter>");
  EXPECT_EQ(row(12).substr(0, 4), "  17");
  browseUntilDry("j99<Enter><idle><Enter>");
  EXPECT_EQ(row(12).substr(0, 4), "   1");
}

TEST_F(Commands, LineEdit) {
  auto lines = writeList(2);
  writeBoards();
  browse("<F4>XY<Esc><Esc>");
  EXPECT_EQ(readFile("ABC0012.QMV").substr(0, 80), lines[0]);
  browse("<F4>!<Enter><Esc>");
  const std::string edited = padded(trimmed(lines[0]) + "!", 80);
  EXPECT_EQ(readFile("ABC0012.QMV").substr(0, 80), edited);
  // The cursor row shows the stored text at once; row 2 is the information row again.
  browseUntilDry("<F4>?<Enter>");
  const std::string twice = padded(trimmed(edited) + "?", 80);
  EXPECT_EQ(rowBytes(12), twice);
  EXPECT_EQ(row(2).find(twice.substr(0, 20)), std::string::npos) << row(2);
}

// A line edit the list cannot take (the file may not grow past a limit, so the commit finds the
// list cannot be written) is shown with the file, the reason and the typed line; the list stays
// as it was.
TEST_F(Commands, LineEditThatCannotBeWrittenIsShownWithTheTypedLine) {
  writeList(3);
  writeBoards();
  const std::string before = readFile("ABC0012.QMV");
  {
    const testsupport::ScopedFileSizeLimit limit(100);
    browseUntilDry("<F4>!<Enter>");
  }
  std::string shown; // the message's rows, each without the blank its last column may keep
  for (int r = 2; r <= 4; ++r) shown += row(r).substr(0, row(r).find_last_not_of(' ') + 1);
  for (const char* part : {"ABC0012.QMV", "File too large", "入力した行:", "a file!"})
    EXPECT_NE(shown.find(part), std::string::npos) << part << " in " << shown;
  EXPECT_EQ(readFile("ABC0012.QMV"), before);
}

TEST_F(Commands, DeletionRequest) {
  std::string own = entryLine(34, "MINE", "LZH", 10, "ABC00007");
  std::string other = entryLine(35, "THEIRS", "LZH", 10, "ABC00001");
  writeFile("ABC0012.QMV", other + own);
  writeBoards();
  // Someone else's upload is refused.
  browse("|<idle><Enter><Esc>");
  EXPECT_FALSE(exists("ABC.TXT"));
  EXPECT_EQ(readFile("ABC0012.QMV"), other + own);
  // The own upload is requested and removed.
  browse("<Down>|y<Esc>");
  EXPECT_EQ(readFile("ABC.TXT"), "f;12;k;34;y;0;....\r\n");
  EXPECT_EQ(readFile("ABC0012.QMV"), other);
}

TEST_F(Commands, DeletionRequestThatCannotBeQueuedKeepsTheEntry) {
  std::string own = entryLine(34, "MINE", "LZH", 10, "ABC00007");
  writeFile("ABC0012.QMV", own);
  writeBoards();
  ctx.net.sendTextFile = "/dev/null/ABC.TXT"; // under something that is no directory
  browseUntilDry("|y");
  EXPECT_NE(row(2).find(U8(SJ("送信テキストに書き込めません: /dev/null/ABC.TXT"))), std::string::npos)
      << row(2);
  browse("<Enter><Esc>");
  EXPECT_EQ(readFile("ABC0012.QMV"), own);
}

TEST_F(Commands, RemoveEntry) {
  auto lines = writeList(10);
  writeBoards();
  browse("<Down><Down><Down><Down><S><Del>y<Esc>");
  std::string expected;
  for (int k = 0; k < 10; ++k)
    if (k != 4) expected += lines[k];
  EXPECT_EQ(readFile("ABC0012.QMV"), expected);
  browse("<S><Del>n<Esc>");
  EXPECT_EQ(readFile("ABC0012.QMV"), expected);
  // Removing the only entry deletes the list file and leaves the list.
  writeList(1);
  browse("<S><Del>y");
  EXPECT_FALSE(exists("ABC0012.QMV"));
}

// After a removal the cursor row, its colour and the uploader line are those of the entry that
// moved up, whatever was read before.
TEST_F(Commands, RemoveEntryShowsTheEntryThatMovedUp) {
  auto lines = writeList(3);
  lines[1] = entryLine(2, "MINE", "LZH", 5, "ABC00007", "own", '*');
  writeFile("ABC0012.QMV", lines[0] + lines[1] + lines[2]);
  writeBoards();
  browseUntilDry("<S><Del>y");
  EXPECT_EQ(rowBytes(12), lines[1]);
  EXPECT_EQ(colourAt(12, 1), 1); // handled
  EXPECT_EQ(rowBytes(23).substr(0, 14), SJ("自分のファイル"));
}

TEST_F(Commands, RemoveEntryKeepsEntriesBeyondTheShown2000) {
  std::string bytes;
  for (int k = 1; k <= 2005; ++k) bytes += entryLine(k % 10000, "F", "LZH", 1);
  writeFile("ABC0012.QMV", bytes);
  writeBoards();
  browse("<idle><Enter><S><Del>y<Esc>");
  EXPECT_EQ(readFile("ABC0012.QMV"), bytes.substr(80));
}

TEST_F(Commands, ExportRebuildAndDataCheck) {
  std::string a = entryLine(1, "A", "LZH", 1, "ABC00001", "one", '*');
  std::string b = entryLine(2, "B", "LZH", 2);
  std::string c = entryLine(3, "C", "LZH", 3);
  writeFile("ABC0012.QMV", a + b + c);
  writeBoards();
  browse("~`<Esc>");
  EXPECT_EQ(readFile("ABC0012.TXT"), trimmed(a) + "\r\n" + trimmed(b) + "\r\n" + trimmed(c) + "\r\n");
  EXPECT_EQ(readFile("ABC0012.DWN"), trimmed(a) + "\r\n");
  // The data check flags every entry the record file names.
  writeFile("ABC0012.DWN", trimmed(c) + "\r\n");
  browse("<S><Home><Esc>");
  std::string list = readFile("ABC0012.QMV");
  EXPECT_EQ(list.substr(160 + 29, 1), "*");
  EXPECT_EQ(list.substr(80 + 29, 1), " ");
}

// Trimming takes the double-byte blank too: the export, the rebuilt record file, the record
// line and the pad line of an entry whose comment ends in one.
TEST_F(Commands, WrittenLinesLoseATrailingDoubleByteBlank) {
  const std::string wide = SJ("　");
  std::string a = entryLine(1, "A", "LZH", 1, "ABC00001", "one" + wide, '*');
  std::string b = entryLine(2, "B", "LZH", 2, "ABC00001", "two" + wide + " " + wide);
  writeFile("ABC0012.QMV", a + b);
  writeBoards();
  browse("~`<Down> <Esc>");
  const std::string lineA = trimmed(entryLine(1, "A", "LZH", 1, "ABC00001", "one", '*'));
  const std::string lineB = trimmed(entryLine(2, "B", "LZH", 2, "ABC00001", "two"));
  EXPECT_EQ(readFile("ABC0012.TXT"), crlf({lineA, lineB}));
  EXPECT_EQ(readFile("ABC0012.DWN"), crlf({lineA, lineB}));
  EXPECT_EQ(readFile(padPath()), "TOOLS 2             ; B       .LZH two\r\n");
}

// Each record-file line flags the first entry it names (the handled flag itself is not
// compared); a line that names none changes nothing, and the last shown entry is reached.
TEST_F(Commands, DataCheckFlagsTheFirstEntryEachRecordLineNames) {
  std::vector<std::string> lines;
  for (int k = 1; k <= 6; ++k) lines.push_back(entryLine(k, "F" + std::to_string(k), "LZH", k));
  lines[3] = entryLine(4, "F2", "LZH", 2); // the same file as entry 2 under another number
  lines[4] = entryLine(5, "F5", "LZH", 5, "ABC00001", "a file", '*');
  std::string list;
  for (const std::string& l : lines) list += l;
  writeFile("ABC0012.QMV", list);
  writeFile("ABC0012.DWN", trimmed(lines[5]) + "\r\n" + trimmed(lines[1]) + "\r\n" + trimmed(lines[4]) +
                               "\r\n" + trimmed(entryLine(9, "NONE", "LZH", 9)) + "\r\n" + trimmed(lines[1]) +
                               "\r\n");
  writeBoards();
  browse("<S><Home><Esc>");
  std::string expected;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string l = lines[i];
    if (i == 1 || i == 4 || i == 5) l[29] = '*';
    expected += l;
  }
  EXPECT_EQ(readFile("ABC0012.QMV"), expected);
}

// Each action that changes files, swept: a failed or killed file operation anywhere in it
// leaves the files before it or after it, never a mix.
TEST_F(Commands, ActionsAreAllOrNothingUnderEveryFault) {
  const std::string own = entryLine(34, "MINE", "LZH", 10, "ABC00007");
  const struct Case {
    const char* what;
    const char* keys;
  } cases[] = {
      {"leaving with marks", " <Down>k<Esc>"}, {"deletion request", "<Down><Down><Down>|y<Esc>"},
      {"removal", "<Down><S><Del>y<Esc>"},     {"export", "~<Esc>"},
      {"line edit", "<F4>!<Enter><Esc>"},      {"handled flag", "*<Esc>"},
      {"data check", "<S><Home><Esc>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::FaultSweep sweep{ctx, dir,
                                  [&] {
                                    auto lines = writeList(3);
                                    writeFile("ABC0012.QMV", lines[0] + lines[1] + lines[2] + own);
                                    writeBoards();
                                    writeFile(padPath(), "TOOLS 9 ; HAND.LZH by hand\r\n");
                                    writeFile("ABC.TXT", "UM;Y;memo\r\n");
                                    writeFile("ABC0012.DWN",
                                              trimmed(lines[2]) + "\r\n"); // for the data check
                                    std::filesystem::remove(file("ABC0012.TXT"));
                                    std::fill(ctx.listMarks.begin(), ctx.listMarks.end(), 0);
                                    ctx.downloadTotal = 0;
                                  },
                                  [&] { browse(c.keys); }};
    sweep.run();
  }
}

// An action that succeeds without a screen of its own says on the status row what it wrote
// where, or why it did nothing.
TEST_F(Commands, QuietActionsSayWhatTheyDid) {
  const struct Case {
    const char* keys;
    const char* said;
    const char* where;
  } cases[] = {
      {"~", "書き出しました", "ABC0012.TXT"},
      {"`", "書き出しました", "ABC0012.DWN"},
      {"<Enter>", "補足ファイルはありません", "FILE1"},
  };
  for (const Case& c : cases) {
    writeList(3);
    writeBoards();
    browseUntilDry(c.keys);
    const std::string status = row(scr.StatusRow);
    EXPECT_NE(status.find(c.said), std::string::npos) << c.keys << ": " << status;
    EXPECT_NE(status.find(c.where), std::string::npos) << c.keys << ": " << status;
  }
}

// An entry marked again while the pad still holds it gets no second pad line, and is said to
// be there already.
TEST_F(Commands, AnEntryAlreadyInThePadIsNotPaddedTwice) {
  const auto lines = writeList(2);
  writeBoards();
  const std::string held = "TOOLS 1             ; FILE1   .LZH a file\r\n";
  writeFile(padPath(), held);
  browse("  <Esc>"); // marks 1 and 2
  EXPECT_EQ(readFile(padPath()), held + "TOOLS 2             ; FILE2   .LZH a file\r\n");
  EXPECT_EQ(readFile("ABC0012.DWN"), crlf({trimmed(lines[0]), trimmed(lines[1])}));
  EXPECT_NE(scr.notice.find(SJ("ダウンロードPADに 1 件入れました、1 件はすでにあります: ")),
            std::string::npos)
      << U8(scr.notice);
}

TEST_F(Commands, NextLineSpeedChangesTheKeyBar) {
  writeList(1);
  writeBoards();
  browseUntilDry("<F6>");
  EXPECT_EQ(rowBytes(24).substr(42, 6), "  2400");
}

// The data check flags an entry only when the record line matches it from column 31 on as
// well: the same name and size under another uploader or comment is another file.
TEST_F(Commands, DataCheckComparesTheWholeLine) {
  std::string otherUploader = entryLine(1, "A", "LZH", 1, "ABC00009", "one");
  std::string otherComment = entryLine(2, "A", "LZH", 1, "ABC00001", "two");
  std::string same = entryLine(3, "A", "LZH", 1, "ABC00001", "one");
  writeFile("ABC0012.QMV", otherUploader + otherComment + same);
  writeFile("ABC0012.DWN", trimmed(entryLine(7, "A", "LZH", 1, "ABC00001", "one", '*')) + "\r\n");
  writeBoards();
  browse("<S><Home><Esc>");
  std::string list = readFile("ABC0012.QMV");
  EXPECT_EQ(list.substr(29, 1) + list.substr(80 + 29, 1) + list.substr(160 + 29, 1), "  *");
}

TEST(PadLine, Layouts) {
  auto fl = netdb::FileLine::fromRecord(entryLine(12, "TOOL", "LZH", 5, "ABC00001", "useful tool   "));
  EXPECT_EQ(filelist::PadLine("TOOLS", fl), "TOOLS 12            ; TOOL    .LZH useful tool");
  auto fl2 = netdb::FileLine::fromRecord(entryLine(123, "X", "ZIP", 5, "ABC00001", "c"));
  EXPECT_EQ(filelist::PadLine("ABCDEFGHIJKLMNOPQR", fl2),
            "ABCDEFGHIJKLMNOPQR 123\r\n" + std::string(20, ' ') + "; X       .ZIP c");
  // Exactly 20 columns is not longer than 20: one line.
  EXPECT_EQ(filelist::PadLine("ABCDEFGHIJKLMNOP", fl2), "ABCDEFGHIJKLMNOP 123; X       .ZIP c");
}

// A cut that failed, on a net whose interrupted run cannot be dealt with: the browser never
// opens that net's lists (their handled flags would be overwritten by the next recovery).
TEST_F(Commands, ANetThatCannotBeMadeWholeIsNotOpened) {
  struct Cutting : FakeCommands {
    bool cutLogs(Context& c) override { return app::CutLogsOnScreen(c); }
  } commands;
  ctx.setCommands(commands);
  ctx.commandTail.clear();                               // the cut runs first
  std::filesystem::create_directories(dir / "ZELK.JNL"); // opens, cannot be read
  con.type("x<idle>x<idle>x"); // the key the cut discards, then one for each message
  // Returns once both messages are answered: there is no other net to go to, and no list
  // screen waits for a key.
  EXPECT_NO_THROW(browser::MainBrowser(ctx));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "ZELK.JNL"));
}

} // namespace
} // namespace zelk::test
