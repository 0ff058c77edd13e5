// The mail box viewer driven through the headless console.
#include "members/members.h"

#include "support/files.h"
#include "support/scratch_net.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zelk {
namespace {

namespace fs = std::filesystem;

// A mail of the per-ID log: header with the partner in columns 53-60, title line, text lines.
std::string mail(bool received, const std::string& title, const std::vector<std::string>& text) {
  std::string header = received ? "Mail          (12/20 10:00)" : "MAIL          (12/20 11:00)";
  header += std::string(52 - header.size(), ' ') + "ABC00001 Neo";
  std::string out = header + "\r\n" + "Title       : " + title + "\r\n";
  for (const auto& line : text) out += line + "\r\n";
  return out;
}

std::string le32(long v) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

struct MailBoxTest : ::testing::Test, testsupport::ScratchNet {
  MailBoxTest() : ScratchNet("zelk-mailbox") {
    fs::create_directories(dir / "mail");
    fs::create_directories(dir / "tmp");
    ctx.settings.MAIL_DIR = (dir / "mail").string() + "/";
    ctx.tempDir = (dir / "tmp").string() + "/";
    ctx.composeFile = ctx.tempDir + "ZELKtext.tmp";
    ctx.settings.SYSOPID = "SYSOP";
    ctx.settings.INYO = "> ";
    ctx.settings.SIGN = "-- Neo";
    ctx.net.sendTextFile = (dir / "ABC.TXT").string();
    // An "editor" that adds a line.
    std::ofstream(dir / "ed.sh") << "printf 'added\\r\\n' >> \"$1\"\n";
    ctx.settings.EDITOR = "sh '" + (dir / "ed.sh").string() + "'";
    std::ofstream(dir / "ZELK.VID", std::ios::binary) << std::string(3 * 18, ' ');
    ctx.cursors.idTable = 2; // ABC00001
  }

  void log(const std::string& bytes, bool append = false) {
    std::ofstream(dir / "mail" / "ABC00001.ML", std::ios::binary | (append ? std::ios::app : std::ios::trunc))
        << bytes;
  }
  // Picks the partner, types the keys in the mail box, and leaves both screens.
  void view(const std::string& keys) {
    con.type("<Enter>" + keys + "<Esc><Esc>");
    MailBoxViewer(ctx);
    EXPECT_EQ(con.pendingKeys(), 0u) << keys;
  }
  // Picks the partner and types the keys; the key script runs dry inside the mail box, so
  // the screen and the work file can be looked at there.
  void stopIn(const std::string& keys) {
    con.setIdleAllowance(0);
    con.type("<Enter>" + keys);
    EXPECT_THROW(MailBoxViewer(ctx), platform::KeyScriptExhausted);
  }
  std::string file(const fs::path& path) const { return testsupport::slurp(path); }
  std::string row(int r) const { return U8(con.rowBytes(r)); }
};

TEST_F(MailBoxTest, MailPointKeepsTheIndexAndExtendsIt) {
  ctx.settings.MAILPOINT = 1;
  const std::string m1 = mail(true, "first", {"a"}), m2 = mail(false, "second", {}),
                    m3 = mail(true, "third", {"c"});
  log(m1 + m2 + m3);
  view("");
  const fs::path index = dir / "mail" / "ABC00001.v$$", titles = dir / "mail" / "ABC00001.t$$";
  EXPECT_EQ(file(index), le32(1) + le32(1 + m1.size()) + le32(1 + m1.size() + m2.size()));
  std::string t = file(titles);
  ASSERT_EQ(t.size(), 3u * 80);
  EXPECT_EQ(t.substr(0, 80),
            SJ("受▼ ") + "ABC00001 Neo" + std::string(16, ' ') + "first" + std::string(42, ' '));
  EXPECT_EQ(t.substr(80, 5), SJ("送△ "));

  // A fourth mail: the next visit reads on after the third header and adds one record. The
  // first record, spoiled here, is not rebuilt.
  log(mail(true, "fourth", {}), true);
  std::string spoiled = file(index);
  spoiled.replace(0, 4, le32(999));
  std::ofstream(index, std::ios::binary) << spoiled;
  view("");
  std::string after = file(index);
  ASSERT_EQ(after.size(), 16u);
  EXPECT_EQ(after.substr(0, 12), spoiled);
  EXPECT_EQ(after.substr(12), le32(1 + m1.size() + m2.size() + m3.size()));
  EXPECT_EQ(file(titles).substr(3 * 80, 5 + 28 + 6),
            SJ("受▼ ") + "ABC00001 Neo" + std::string(16, ' ') + "fourth");
}

TEST_F(MailBoxTest, WithoutMailPointNoIndexOrWorkFileStays) {
  log(mail(true, "one", {"x"}) + mail(true, "two", {"y"}));
  stopIn(""); // inside the box the index lives in the temporary directory
  EXPECT_EQ(file(dir / "tmp" / "ABC00001.v$$").size(), 8u);
  EXPECT_EQ(file(dir / "tmp" / "ABC00001.t$$").size(), 160u);
  con.setIdleAllowance(1000);
  view("<Left>"); // a leftover index is replaced, then removed with the box
  for (const fs::path& d : {dir / "tmp", dir / "mail"})
    for (const auto& e : fs::directory_iterator(d)) EXPECT_EQ(e.path().filename(), "ABC00001.ML") << e.path();
}

// A box that cannot be opened (its index cannot be made) says which file and why.
TEST_F(MailBoxTest, ABoxThatCannotOpenSaysSo) {
  log(mail(true, "one", {"x"}));
  ctx.tempDir = (dir / "gone").string() + "/";
  stopIn("");
  EXPECT_EQ(trimRightAscii(row(2)).rfind(
                U8(SJ("メールを開けません: ")) + (dir / "gone" / "ABC00001.v$$").string(), 0),
            0u)
      << row(2);
}

TEST_F(MailBoxTest, LinesAreCutInto80BytePieces) {
  log(mail(true, "t", {std::string(80, 'a'), std::string(81, 'b'), "", "end   "}));
  stopIn("");
  std::string work = file(dir / "tmp" / "mltemp.$$$");
  ASSERT_EQ(work.size(), 7u * 80); // header, title, 80 -> 1, 81 -> 2, empty -> 1, "end"
  EXPECT_EQ(work.substr(2 * 80, 80), std::string(80, 'a'));
  EXPECT_EQ(work.substr(3 * 80, 80), std::string(80, 'b'));
  EXPECT_EQ(work.substr(4 * 80, 80), "b" + std::string(79, ' '));
  EXPECT_EQ(work.substr(5 * 80, 80), std::string(80, ' '));
  EXPECT_EQ(work.substr(6 * 80, 80), "end" + std::string(77, ' '));
  // The newest mail is shown: its title on row 3 in yellow reverse, the rules around the text.
  EXPECT_EQ(con.rowBytes(3).substr(0, 6), SJ("受▼ A"));
  EXPECT_EQ(con.rowColours(3).substr(0, 80), std::string(80, 'Y'));
  EXPECT_EQ(con.rowBytes(5), [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "\x86\xAB";
    return s;
  }());
  EXPECT_EQ(con.rowBytes(6).substr(0, 15), "Mail          (");
}

TEST_F(MailBoxTest, TheTextViewNamesItsKeysOnTheLastRow) {
  log(mail(true, "t", {"text"}));
  stopIn("");
  EXPECT_EQ(row(25).rfind(U8(SJ(" ↑↓ 行  ←→ 前後のﾒｰﾙ  SPACE 引用行  M 返信  RETURN ﾀｲﾄﾙ一覧  ESC 戻る")), 0),
            0u)
      << row(25);
}

TEST_F(MailBoxTest, ScrollingDownEndsWithTheLastLineAtTheBottom) {
  std::vector<std::string> text;
  for (int i = 1; i <= 30; ++i) text.push_back("line " + std::to_string(i));
  log(mail(true, "long", text));
  // 32 lines with header and title; the window has rows 6..23 (18 lines).
  std::string downs;
  for (int i = 0; i < 32 - 18; ++i) downs += "<Down>";
  stopIn(downs);
  EXPECT_EQ(row(23).substr(0, 8), "line 30 ");
  EXPECT_EQ(row(6).substr(0, 8), "line 13 ");
  stopIn("<Down><Down><Up>");
  EXPECT_EQ(row(6).substr(0, 19), "Title       : long ");
}

TEST_F(MailBoxTest, ReplyTitles) {
  struct Case {
    std::string title, typed, queuedTitle;
  };
  for (const Case& c : {Case{"Re:test", "", "Re:test"}, Case{"RE:test", "", "Re:RE:test"},
                        Case{"test", "", "Re:test"}, Case{"test", "Hello", "Hello"}}) {
    fs::remove(dir / "ABC.TXT");
    log(mail(true, c.title, {"x"}));
    view("r" + c.typed + "<Enter>");
    EXPECT_EQ(file(dir / "ABC.TXT"),
              "DM;ABC00001;0;" + c.queuedTitle + ";Y\r\n\r\nadded\r\n\r\n-- Neo\r\n/es\r\n")
        << c.title;
  }
  // ESC in the title field queues nothing.
  fs::remove(dir / "ABC.TXT");
  view("r<Esc>");
  EXPECT_FALSE(fs::exists(dir / "ABC.TXT"));
}

TEST_F(MailBoxTest, ReplyQuotesTheMarkedLines) {
  log(mail(true, "older", {"old"}) + mail(false, "t", {"one", "", "three", "four"}));
  // Marks: line 3 ("one"), line 4 (empty, not quoted), line 6 ("four"); the space bar moves on.
  // A window that starts at line 1 again after the reply: one Down shows line 2 on row 6.
  stopIn("<Down><Down>  <Down> m<Enter><Down>");
  EXPECT_EQ(file(dir / "ABC.TXT"),
            "DM;ABC00001;0;Re:t;Y\r\n> one\r\n> four\r\n\r\nadded\r\n\r\n-- Neo\r\n/es\r\n");
  EXPECT_EQ(row(6).substr(0, 15), "Title       : t");
  EXPECT_EQ(con.rowColours(7).substr(0, 3), "www"); // line 3, marked, drawn plain white after the reply

  // A mail loaded again from the title list starts without marks: nothing is quoted.
  fs::remove(dir / "ABC.TXT");
  stopIn("<Down><Down> <Enter><Up><Down><Enter>m<Enter>");
  EXPECT_EQ(file(dir / "ABC.TXT"), "DM;ABC00001;0;Re:t;Y\r\n\r\nadded\r\n\r\n-- Neo\r\n/es\r\n");
}

TEST_F(MailBoxTest, TitleListPicksAMail) {
  log(mail(true, "one", {}) + mail(true, "two", {}) + mail(true, "three", {}));
  stopIn("<Enter><Up><Up>");
  EXPECT_EQ(con.rowBytes(12).substr(33, 3), "one");
  EXPECT_EQ(con.rowColours(12).substr(0, 80), std::string(80, 'Y'));
  EXPECT_EQ(con.rowBytes(13).substr(33, 3), "two");
  stopIn("<Enter><Up><Enter>");
  EXPECT_EQ(con.rowBytes(3).substr(33, 3), "two");
  EXPECT_EQ(con.rowBytes(2).substr(33, 3), "one");
  EXPECT_EQ(con.rowBytes(4).substr(33, 5), "three");
}

TEST_F(MailBoxTest, PartnersWithoutALogAreSkipped) {
  con.type("<Up><Enter><Esc>"); // the sysop has no mail log: the browser comes back
  MailBoxViewer(ctx);
  EXPECT_EQ(con.pendingKeys(), 0u);
}

} // namespace
} // namespace zelk
