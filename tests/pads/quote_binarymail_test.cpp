// Quoting a list entry in a board message or a mail, and binary mail, driven through the
// headless console with a real editor script.
#include "pads/pads.h"

#include "netdb/records.h"
#include "members/boardlist.h"
#include "support/fake_commands.h"
#include "support/files.h"
#include "support/scratch_net.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zelk {
namespace {

namespace fs = std::filesystem;
using netdb::BoardRecord;
using netdb::FileLine;

using testsupport::crlf;

// Each test gets a scratch directory holding two message boards, one upload file and a small shell
// script as editor. A test types all its keys first, runs the command, then checks that no key is
// left and compares the queued files byte for byte. Quoted and separate mails land in NIF.TXT, and
// binary mail entries in NIF_U.PAD. Both files grow with each command, so a test that runs several
// either expects the joined text or removes the files in between.
struct WriteTest : ::testing::Test, testsupport::ScratchNet {
  WriteTest() : ScratchNet("zmw") {
    fs::create_directories(dir / "up");
    ctx.settings.PAD = dir.string();
    ctx.settings.UP_DIR = (dir / "up").string();
    ctx.settings.SIGN = "-- me";
    ctx.settings.INYO = "> ";
    ctx.settings.SYSOPID = "SYSOP";
    ctx.settings.B_MAIL = 1;
    ctx.net.logHeader = "NIF";
    ctx.net.name = "Test net";
    ctx.net.sendTextFile = (dir / "NIF.TXT").string();
    ctx.composeFile = (dir / "ZELKtext.tmp").string();
    editorAdds("added");
    write("ZELK.MBD", BoardRecord::fromLine(SJ(" |----<BR>[SYS]            ■  1:closed")).bytes() +
                          BoardRecord::fromLine(SJ(" |----[FREE]               □  3:free talk")).bytes());
    write("up/ABC.LZH", "data");
  }
  // An editor that appends one line to the file it is given ("" = leaves it as it is).
  void editorAdds(const std::string& line) {
    // The stream is a temporary, so the script is closed and complete before an editor can run it.
    // The text goes into a single-quoted printf format, so it must hold no quote, percent sign or
    // backslash.
    std::ofstream(dir / "ed.sh") << (line.empty() ? std::string("true\n")
                                                  : "printf '" + line + "\\r\\n' >> \"$1\"\n");
    ctx.settings.EDITOR = "sh '" + (dir / "ed.sh").string() + "'";
  }
  void write(const std::string& name, const std::string& bytes) {
    testsupport::writeBytes(dir / name, bytes);
  }
  std::string read(const std::string& name) const { return testsupport::slurp(dir / name); }
  // Fills slots 1 to n and leaves slot 0 and those above n as they were, so a smaller n after a
  // larger one keeps the old extra IDs. Slot 1 is padded to eight characters like the rest; n = 10
  // ends with ABC00010.
  void selectIds(int n) {
    for (int i = 1; i <= n; ++i)
      ctx.selectedIds[static_cast<size_t>(i)] =
          i == 1 ? "SYSOP   " : "ABC000" + std::string(i < 10 ? "0" : "") + std::to_string(i);
  }
  void typed(const std::string& keys) { con.type(keys); }
  // A key left over means the command ended sooner than the script expected.
  void done() { EXPECT_EQ(con.pendingKeys(), 0u); }

  // Columns 26-30 hold "xy  *", which the quote leaves out.
  const FileLine entry = FileLine::fromLine("  12 ABC     .LZH   12345xy  *ABC00007 a comment   ");
  const std::string label = "  3:Tools       ";
};

TEST_F(WriteTest, QuoteLineDropsColumns26To30AndTrailingBlanks) {
  EXPECT_EQ(pads::QuoteLine(ctx, entry), ">   12 ABC     .LZH   12345 ABC00007 a comment");
  EXPECT_EQ(pads::QuotedBoardLabel(ctx, label), ">   3:Tools");
  // With an empty entry only the quote mark remains, and trimming must not cut into its two bytes.
  ctx.settings.INYO = SJ("＞");
  EXPECT_EQ(pads::QuoteLine(ctx, FileLine()), SJ("＞"));
}

TEST_F(WriteTest, QuoteToBoardQueuesTheQuoteUnderTheChosenBoard) {
  // The first Enter ends the title. The second falls on the closed board and chooses nothing, so
  // Down and Enter are needed to reach FREE.
  typed("News<Enter><Enter><Down><Enter>");
  pads::QuoteToBoard(ctx, entry, label);
  done();
  EXPECT_EQ(read("NIF.TXT"),
            crlf({"DW;FREE;News;Y", ">   3:Tools", ">   12 ABC     .LZH   12345 ABC00007 a comment", "",
                  "added", "", "-- me", "/es"}));
  EXPECT_FALSE(fs::exists(dir / "ZELKtext.tmp"));
}

TEST_F(WriteTest, QuoteCommandsQueueNothingWhenLeftEarly) {
  // ESC in the title, an empty title, ESC in the board chooser; for the mail, the title only.
  for (const char* keys : {"<Esc>", "<Enter>", "T<Enter><Esc>"}) {
    typed(keys);
    pads::QuoteToBoard(ctx, entry, label);
    done();
  }
  for (const char* keys : {"<Esc>", "<Enter>"}) {
    typed(keys);
    pads::QuoteMail(ctx, entry, label, nullptr);
    done();
  }
  // With title and board given but the text left unchanged by the editor, neither command queues
  // anything. One script feeds both: the first line of keys is for the board message, the second
  // for the mail.
  editorAdds("");
  typed("T<Enter><Down><Enter>"
        "T<Enter>");
  pads::QuoteToBoard(ctx, entry, label);
  pads::QuoteMail(ctx, entry, label, nullptr);
  done();
  EXPECT_FALSE(fs::exists(dir / "NIF.TXT"));
}

TEST_F(WriteTest, QuoteMailGoesToTheUploaderAfterTheUploaderLine) {
  // With no idle allowance the console throws as soon as a key is awaited and none is left, which
  // freezes the screen at the title prompt for the checks below.
  con.setIdleAllowance(0);
  typed("");
  int drawn = 0;
  auto uploader = [&] {
    ++drawn;
    PrintAt(scr, 1, scr.StatusRow, "ABC00007  Taro");
  };
  EXPECT_THROW(pads::QuoteMail(ctx, entry, label, uploader), platform::KeyScriptExhausted);
  EXPECT_EQ(drawn, 1);
  // The uploader text takes 14 columns and 19 blanks follow, so the notice starts at column 34 of
  // the same row. It must be drawn after the callback and without clearing the row.
  EXPECT_EQ(
      con.rowBytes(scr.StatusRow),
      fitField("ABC00007  Taro" + std::string(19, ' ') + SJ("さんにｶｰｿﾙ行を引用してﾒｰﾙを送信します。"), 80));
  EXPECT_EQ(con.rowBytes(2).substr(0, 12), SJ("タイトル ＝ "));
  con.setIdleAllowance(1000);

  typed("Hi<Enter>");
  pads::QuoteMail(ctx, entry, label, uploader);
  // Blank ID columns give an empty ID; the command does not check it.
  typed("Yo<Enter>");
  pads::QuoteMail(ctx, FileLine::fromLine("   1 X       .LZH"), "", uploader);
  done();
  // The second mail follows the first in the same file. Its empty label still gets a quote line,
  // cut down to ">" once the trailing blank is trimmed.
  EXPECT_EQ(read("NIF.TXT"),
            crlf({"DM;ABC00007;0;Hi;Y", ">   3:Tools", ">   12 ABC     .LZH   12345 ABC00007 a comment", "",
                  "added", "", "-- me", "/es", "DM;;0;Yo;Y", ">", ">    1 X       .LZH", "", "added", "",
                  "-- me", "/es"}));
}

TEST_F(WriteTest, BinaryMailWithSeparateMail) {
  struct Case {
    int ids;
    std::string recipients, dm;
  };
  // SYSOP plus ABC00002 to ABC00015 makes 15 recipients, and one more makes 16. That is the edge
  // where the "0" field between the recipients and the title disappears from the DM line.
  std::string fifteen = "SYSOP", sixteen;
  for (int i = 2; i <= 15; ++i) fifteen += ";ABC000" + std::string(i < 10 ? "0" : "") + std::to_string(i);
  sixteen = fifteen + ";ABC00016";
  const Case cases[] = {
      {2, "SYSOP;ABC00002", "DM;SYSOP;ABC00002;0;T;Y"},
      {15, fifteen, "DM;" + fifteen + ";0;T;Y"},
      {16, sixteen, "DM;" + sixteen + ";T;Y"},
  };
  for (const Case& c : cases) {
    // Entries are appended, so both files go before each case; otherwise the text of the case
    // before would still be there.
    fs::remove(dir / "NIF_U.PAD");
    fs::remove(dir / "NIF.TXT");
    selectIds(c.ids);
    typed("<Enter>T<Enter>");
    pads::BinaryMail(ctx);
    done();
    EXPECT_EQ(read("NIF_U.PAD"), crlf({"#MAIL " + c.recipients + " ABC.LZH"})) << c.ids;
    EXPECT_EQ(read("NIF.TXT"), crlf({c.dm, SJ("  《 ABC.LZH 》  をバイナリメールで送りました。"), "", "added",
                                     "", "-- me", "/es"}))
        << c.ids;
  }
  // Without a title the pad entry stays and no mail is queued.
  fs::remove(dir / "NIF.TXT");
  typed("<Enter><Enter>");
  pads::BinaryMail(ctx);
  done();
  // The pad was not removed after the last case, so its entry for 16 recipients appears twice:
  // once from the loop and once from this run without a title.
  EXPECT_EQ(read("NIF_U.PAD"), crlf({"#MAIL " + sixteen + " ABC.LZH", "#MAIL " + sixteen + " ABC.LZH"}));
  EXPECT_EQ(con.rowBytes(scr.ScreenRows - 3),
            fitField(SJ("ﾊﾞｲﾅﾘﾒｰﾙ送信先にﾒｰﾙを送ります(ﾀｲﾄﾙ省略でﾒｰﾙを送信しません)"), 80));
  EXPECT_FALSE(fs::exists(dir / "NIF.TXT"));
}

TEST_F(WriteTest, BinaryMailWithTheMessageInsideTheEntry) {
  // With B_MAIL at 0 the message goes between braces in the pad entry and no separate mail is
  // queued. An unchanged text leaves a plain entry without braces, as the second run shows.
  ctx.settings.B_MAIL = 0;
  selectIds(2);
  typed("<Enter>");
  pads::BinaryMail(ctx);
  editorAdds("");
  typed("<Enter>");
  pads::BinaryMail(ctx);
  done();
  EXPECT_EQ(read("NIF_U.PAD"),
            crlf({"#MAIL SYSOP;ABC00002 ABC.LZH {", SJ("  《 ABC.LZH 》  をバイナリメールで送りました。"), "",
                  "added", "", "-- me", "}", "#MAIL SYSOP;ABC00002 ABC.LZH"}));
  EXPECT_FALSE(fs::exists(dir / "NIF.TXT"));
  EXPECT_FALSE(fs::exists(dir / "ZELKtext.tmp"));
}

TEST_F(WriteTest, BinaryMailWaysOutAndAFailedPad) {
  selectIds(1);
  typed("<Esc>");
  pads::BinaryMail(ctx);
  fs::remove(dir / "up" / "ABC.LZH");
  done();
  typed("<Enter><Esc>"); // an empty cell has no base name: the chooser comes back
  pads::BinaryMail(ctx);
  done();
  EXPECT_FALSE(fs::exists(dir / "NIF_U.PAD"));

  // An unwritable pad is reported; the edited message is kept in the work file.
  write("up/ABC.LZH", "data");
  ctx.settings.B_MAIL = 0;
  // The directory does not exist, so the pad cannot be created there.
  ctx.settings.PAD = (dir / "missing").string();
  con.setIdleAllowance(0); // the report waits for a key typed after it
  typed("<Enter>");
  EXPECT_THROW(pads::BinaryMail(ctx), platform::KeyScriptExhausted);
  EXPECT_NE(con.rowText(2).find(U8(SJ("アップロードPADに書き込めません"))), std::string::npos);
  // The signature is missing here because it is added on queuing, not in the text the editor works
  // on.
  EXPECT_EQ(read("ZELKtext.tmp"), crlf({SJ("  《 ABC.LZH 》  をバイナリメールで送りました。"), "", "added"}));
}

TEST_F(WriteTest, BoardListKeyTakesMarkedIdsOrTheChosenOne) {
  // Routes the board list's binary mail key to the real command; the object must outlive the
  // screen call, as the context is given it by reference.
  struct : test::FakeCommands {
    void binaryMail(Context& c) override { pads::BinaryMailCommand(c); }
  } commands;
  ctx.setCommands(commands);
  std::string vid;
  // The position in the file gives the ID: alice, the second record, is ABC00001 and bob is
  // ABC00002.
  for (const char* h : {"sysop", "alice", "bob"}) vid += netdb::HandleRecord::fromHandle(h).bytes();
  write("ZELK.VID", vid);
  write("ZELK.FBD", BoardRecord::fromLine(SJ(" |----[UPL1]                ■  7:Uploads")).bytes());
  platform::File fbd;
  ASSERT_EQ(fbd.open(ctx.settings.MAKE_DIR + "ZELK.FBD", platform::OpenMode::Random, 80), 0);
  // Two marks left with ESC; Enter without marks (the table keeps its cursor on bob); ESC
  // without marks.
  typed("b<Down> <Down> <Esc><Enter>A<Enter>"
        "<F5><Up><Enter><Enter>B<Enter>"
        "b<Esc>"
        "<Esc>");
  EXPECT_EQ(members::FileBoardListScreen(ctx, fbd), "__NET__");
  done();
  // The second entry names alice alone, so marks from the first visit do not carry over to the
  // next one. The third visit, left with ESC, adds nothing.
  EXPECT_EQ(read("NIF_U.PAD"), crlf({"#MAIL ABC00001;ABC00002 ABC.LZH", "#MAIL ABC00001 ABC.LZH"}));
  const std::string notice = SJ("  《 ABC.LZH 》  をバイナリメールで送りました。");
  EXPECT_EQ(read("NIF.TXT"), crlf({"DM;ABC00001;ABC00002;0;A;Y", notice, "", "added", "", "-- me", "/es",
                                   "DM;ABC00001;0;B;Y", notice, "", "added", "", "-- me", "/es"}));
}

} // namespace
} // namespace zelk
