// Reposting a file from the current net to another: the target's section, the copy from the
// download directory, the target's pad, report and send-text file, and the current net put
// back on every way out. Driven through the headless console.
#include "pads/pads.h"

#include "netdb/records.h"
#include "support/files.h"
#include "support/headless_context.h"
#include "support/sjis_literal.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zelk {
namespace {

namespace fs = std::filesystem;
using netdb::BoardRecord;
using pads::UploadForm;

using testsupport::crlf;

// The FileLine of ABC.LZH with the comment "a comment".
std::string abcLine() { return testsupport::entryLine(1, "ABC", "LZH", 1000, "ABC00001", "a comment", '*'); }

struct RepostTest : ::testing::Test, testsupport::HeadlessContext {
  RepostTest() {
    for (const char* sub : {"up", "down", "a", "b"}) fs::create_directories(dir / sub);
    const std::string d = dir.string();
    // Net BBB names its pads and send-text file after the log-file header BLOG.
    write("ZELK.CFG",
          crlf({"NET_NAME_START", "ABC",          "Alpha net",     "BBB",        "Beta net",      "CCC",
                "No section",     "NET_NAME_END", "CFG_START_ABC", "MAKE_DIR",   d + "/a",        "SIGN",
                "-- alpha",       "CFG_END_ABC",  "cfg_start_bbb", "log_dir",    "c:\\log\\BLOG", "SIGN",
                "-- beta",        "make_dir",     d + "/b",        "CFG_END_BBB"}));
    ctx.configDir = d + "/";
    ctx.netCount = 3;
    ctx.nets[1] = {"ABC", "Alpha net"};
    ctx.nets[2] = {"BBB", "Beta net"};
    ctx.nets[3] = {"CCC", "No section"};
    ctx.settings.FILEHEADER = 1;
    ctx.settings.PAD = d;
    ctx.settings.TEXT = d;
    ctx.settings.UP_DIR = d + "/up";
    ctx.settings.DOWN_DIR = d + "/down";
    ctx.settings.MAKE_DIR = d + "/a/";
    ctx.settings.LOG_DIR = "c:\\log\\";
    ctx.settings.SIGN = "-- alpha";
    ctx.settings.PROF_DIR = "prof";
    ctx.settings.UPCHECK = 1;
    ctx.settings.UPPADCHECK = 1;
    ctx.currentRate = 240;
    ctx.cursors.messageBoard = 5;
    ctx.cursors.netMenu = 2;
    ctx.net = {"ABC", "Alpha net", "ABC", d + "/ABC.TXT"};
    ctx.composeFile = d + "/ZELKtext.tmp";
    std::ofstream(dir / "ed.sh") << "printf 'added\\r\\n' >> \"$1\"\n";
    ctx.settings.EDITOR = "sh '" + (dir / "ed.sh").string() + "'";

    // Beta's file boards: a group line, the board UPL1 (number 7), a record without a mark.
    write("b/ZELK.FBD", BoardRecord::fromLine(SJ(" ● (ソフト)")).bytes() +
                            BoardRecord::makeFileBoard("UPL1", "  7", "Uploads").bytes() +
                            BoardRecord::fromLine(" |----[PLAIN]  no mark").bytes());
    write("b/ZELK.MBD", BoardRecord::makeMessageBoard("[NEWS]", "  1", "News").bytes());
    write("down/ABC.LZH", "archive bytes");
    beforeMakeDir = ctx.settings.MAKE_DIR;
    beforeSendText = ctx.net.sendTextFile;
  }
  void write(const std::string& name, const std::string& bytes) {
    testsupport::writeBytes(dir / name, bytes);
  }
  std::string read(const std::string& name) const { return testsupport::slurp(dir / name); }
  bool repost(UploadForm form, const std::string& keys) {
    con.type(keys);
    bool drawn = pads::Repost(ctx, "ABC.LZH", form, abcLine());
    EXPECT_EQ(con.pendingKeys(), 0u) << keys;
    return drawn;
  }
  // Everything of the current net that the command borrows for the target.
  void expectCurrentNetRestored() const {
    EXPECT_EQ(ctx.net.header, "ABC");
    EXPECT_EQ(ctx.net.name, "Alpha net");
    EXPECT_EQ(ctx.net.logHeader, "ABC");
    EXPECT_EQ(ctx.net.sendTextFile, beforeSendText);
    EXPECT_EQ(ctx.settings.MAKE_DIR, beforeMakeDir);
    EXPECT_EQ(ctx.settings.SIGN, "-- alpha");
    EXPECT_EQ(ctx.settings.LOG_DIR, "c:\\log\\");
    EXPECT_EQ(ctx.settings.PROF_DIR, "prof");
    EXPECT_EQ(ctx.currentRate, 240);
    EXPECT_EQ(ctx.cursors.messageBoard, 5);
    EXPECT_EQ(ctx.cursors.netMenu, 2);
  }
  std::string report(const std::string& title) const {
    return crlf({"DW;NEWS;" + title + ";Y", SJ("  《 ABC.LZH 》 を FileBoard :   7:Uploads"),
                 std::string(40, ' ') + SJ("にアップロードしました。"), "added", "", "-- beta", "/es"});
  }

  testsupport::ScratchDir scratch{"zrep"};
  const fs::path& dir = scratch.path();
  std::string beforeMakeDir, beforeSendText;
};

TEST_F(RepostTest, TargetSectionKeys) {
  std::optional<pads::RepostTarget> beta = pads::ReadRepostTarget(ctx, "bbb");
  ASSERT_TRUE(beta);
  EXPECT_EQ(beta->MAKE_DIR, dir.string() + "/b");
  EXPECT_EQ(beta->LOG_DIR, "c:\\log\\BLOG");
  EXPECT_EQ(beta->SIGN, "-- beta");
  EXPECT_FALSE(pads::ReadRepostTarget(ctx, "CCC"));

  // A value line that spells a key is a value; a later section wins key by key; an
  // unterminated section is not used.
  write("ZELK.CFG", crlf({"CFG_START_X", "SIGN", "MAKE_DIR", "MAKE_DIR", "\"c:\\z,old\"", "CFG_END_X",
                          "CFG_START_X", "SIGN", "second", "CFG_END_X"}));
  std::optional<pads::RepostTarget> x = pads::ReadRepostTarget(ctx, "X");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->SIGN, "second");
  EXPECT_EQ(x->MAKE_DIR, "c:\\z,old");
  write("ZELK.CFG", crlf({"CFG_START_X", "SIGN", "s"}));
  EXPECT_FALSE(pads::ReadRepostTarget(ctx, "X"));
}

TEST_F(RepostTest, BracketFormFromTheDownloadDirectoryToTheTargetsPadAndSendText) {
  // Beta; Enter on the group line does nothing; UPL1; the comment kept; NEWS; a title.
  EXPECT_TRUE(repost(UploadForm::Bracket, "<Down><Enter><Enter><Down><Enter><Enter><Enter>Hi<Enter>"));
  EXPECT_EQ(read("up/ABC.LZH"), "archive bytes");
  EXPECT_EQ(read("BLOG_U.PAD"), "UPL1 ABC.LZH a comment\r\n");
  EXPECT_EQ(read("BLOG.TXT"), report("Hi"));
  EXPECT_FALSE(fs::exists(dir / "ABC_U.PAD"));
  EXPECT_FALSE(fs::exists(dir / "ABC.TXT"));
  EXPECT_FALSE(fs::exists(dir / "BBB_U.PAD"));
  expectCurrentNetRestored();
}

TEST_F(RepostTest, HostDirectWithTheTargetsTitleAndADescription) {
  write("up/ABC.LZH", "already here");
  write("up/ABC.TXT", "txt\r\n");
  write("up/ABC.HED", "hed 1\r\nhed 2\r\n");
  con.setIdleAllowance(0);
  con.type("<Down><Enter>");
  EXPECT_THROW(pads::Repost(ctx, "ABC.LZH", UploadForm::HostDirect, abcLine()), platform::KeyScriptExhausted);
  EXPECT_NE(con.rowText(1).find("Beta net"), std::string::npos);
  EXPECT_EQ(con.rowBytes(2), fitField(SJ("転載予定ﾌｧｲﾙのｺﾒﾝﾄ ＝ a comment"), 80));
  expectCurrentNetRestored();

  con.setIdleAllowance(1000);
  EXPECT_TRUE(repost(UploadForm::HostDirect, "<Down><Enter><Down><Enter>new <Enter><Esc>"));
  EXPECT_EQ(read("BLOG_U.PAD"), crlf({"F7", "cu", "ABC.LZH", "new a comment", "y", "hed 1", "hed 2", "/es",
                                      S_EN(ctx.settings.UP_DIR, 2) + "ABC.LZH", "....", "...."}));
  EXPECT_EQ(read("up/ABC.LZH"), "already here");
  EXPECT_FALSE(fs::exists(dir / "BLOG.TXT")); // ESC in the board chooser: the entry stays
}

TEST_F(RepostTest, NetListShowsEveryNetFromTheFirst) {
  con.setIdleAllowance(0);
  con.type("<Down><Down><Down>");
  EXPECT_THROW(pads::Repost(ctx, "ABC.LZH", UploadForm::HostDirect, abcLine()), platform::KeyScriptExhausted);
  EXPECT_EQ(con.rowBytes(2), fitField(SJ("転載先のNETを選択してください(ﾎｽﾄﾀﾞｲﾚｸﾄ形式)"), 80));
  // Three nets, the cursor moved to the last and no further.
  EXPECT_EQ(con.rowText(10), fitField("Alpha net", 80));
  EXPECT_EQ(con.rowText(12), fitField("No section", 80));
  EXPECT_EQ(con.rowText(13), std::string(80, ' '));
  EXPECT_EQ(con.rowColours(12).substr(0, 1), "W");
}

TEST_F(RepostTest, WaysOutWithoutAnEntry) {
  write("BLOG_U.PAD", "UPL1 ABC.LZH earlier\r\n");
  struct Case {
    const char* keys;
    const char* why;
  };
  const Case cases[] = {
      {"<Esc>", "ESC in the net list"},
      {"<BS>", "BS in the net list"},
      {"<Down><Enter>n", "duplicate question answered n"},
      {"<Down><Enter>y<BS>", "BS in the board list"},
      {"<Down><Enter>y<Down><Enter><Del><Del><Del><Del><Del><Del><Del><Del><Del><Enter>", "comment cleared"},
      {"<Down><Enter>y<Down><Enter><Esc>", "comment cancelled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_TRUE(repost(UploadForm::Bracket, c.keys));
    EXPECT_EQ(read("BLOG_U.PAD"), "UPL1 ABC.LZH earlier\r\n") << c.why;
    expectCurrentNetRestored();
  }
  // A target without a section says so and waits for a key.
  con.setIdleAllowance(0);
  con.type("<Down><Down><Enter>");
  EXPECT_THROW(pads::Repost(ctx, "ABC.LZH", UploadForm::Bracket, abcLine()), platform::KeyScriptExhausted);
  EXPECT_EQ(con.rowBytes(2), fitField(SJ("No section : CCC に関する設定が見つかりません"), 80));
  expectCurrentNetRestored();
  con.setIdleAllowance(1000);
  EXPECT_FALSE(fs::exists(dir / "BLOG.TXT"));
  // Answered "y", the entry follows the earlier one.
  EXPECT_TRUE(repost(UploadForm::Bracket, "<Down><Enter>y<Down><Enter><Enter><Esc>"));
  EXPECT_EQ(read("BLOG_U.PAD"), "UPL1 ABC.LZH earlier\r\nUPL1 ABC.LZH a comment\r\n");
}

TEST_F(RepostTest, ToTheCurrentNetItself) {
  write("a/ZELK.FBD", BoardRecord::makeFileBoard("OWN", "  3", "Own").bytes());
  // Net ABC has no message boards: a message, and a key, instead of the report's board list.
  EXPECT_TRUE(repost(UploadForm::Bracket, "<Enter><Enter>x<Enter><idle>x"));
  EXPECT_EQ(read("ABC_U.PAD"), "OWN ABC.LZH xa comment\r\n");
  expectCurrentNetRestored();
}

// A target net never cut has no file boards: a message says so instead of an empty list.
TEST_F(RepostTest, ATargetWithoutFileBoardsSaysWhy) {
  con.setIdleAllowance(0);
  con.type("<Enter>");
  EXPECT_THROW(pads::Repost(ctx, "ABC.LZH", UploadForm::Bracket, abcLine()), platform::KeyScriptExhausted);
  EXPECT_EQ(con.rowText(3).rfind(U8(SJ("転載先のﾌｧｲﾙﾎﾞｰﾄﾞの一覧 ")), 0), 0u) << con.rowText(3);
  con.setIdleAllowance(1000);
  EXPECT_TRUE(repost(UploadForm::Bracket, "<Enter><idle>x"));
  EXPECT_FALSE(fs::exists(dir / "ABC_U.PAD"));
  expectCurrentNetRestored();
}

TEST_F(RepostTest, FileInNeitherDirectoryOrWithAnUnsafeNameEndsAtOnce) {
  fs::remove(dir / "down/ABC.LZH");
  PrintAt(scr, 1, 5, "list row");
  const std::string screen = con.dump();
  for (const char* name : {"ABC.LZH", "..", "A:B.LZH"}) {
    EXPECT_FALSE(pads::Repost(ctx, name, UploadForm::Bracket, abcLine())) << name;
    EXPECT_EQ(con.dump(), screen) << name;
  }
  EXPECT_FALSE(fs::exists(dir / "up/ABC.LZH"));
}

} // namespace
} // namespace zelk
