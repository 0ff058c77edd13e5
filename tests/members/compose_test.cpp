// Composing with a real child "editor" written by the test.
#include "members/members.h"

#include "platform/bridge.h"
#include "support/fault_sweep.h"
#include "support/files.h"
#include "support/headless_context.h"
#include "support/sjis_literal.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zelk {
namespace {

namespace fs = std::filesystem;

using testsupport::slurp;

struct ComposeTest : ::testing::Test, testsupport::HeadlessContext {
  ComposeTest() {
    ctx.composeFile = (dir / "ZELKtext.tmp").string();
    ctx.net.sendTextFile = (dir / "ABC.TXT").string();
    ctx.settings.MAKE_DIR = scratch.prefix(); // the net's journal
  }

  // An editor: a shell script run on the work file ("$1").
  void editor(const std::string& body) {
    std::ofstream(dir / "ed.sh") << body << "\n";
    ctx.settings.EDITOR = "sh '" + (dir / "ed.sh").string() + "' %1";
  }
  std::string sent() const { return slurp(dir / "ABC.TXT"); }
  // The screen as one text, so that a long path wrapped over two rows is found.
  std::string screenText() const {
    std::string text = con.dump();
    std::erase(text, '\n');
    return text;
  }
  bool workFileLeft() const { return fs::exists(fs::symlink_status(dir / "ZELKtext.tmp")); }
  // The copy kept from a failed compose edit of this net into its send-text file.
  std::string keptCopy() const {
    return platform::keptEditCopy(ctx.composeFile, {ctx.net.header, ctx.net.sendTextFile});
  }

  testsupport::ScopedEnv passThrough{{"ZELK_BRIDGE", "off"}}; // tests that want it switch it on
  testsupport::ScratchDir scratch{"zelk-compose"};
  const fs::path& dir = scratch.path();
};

const std::vector<std::string> kBoardMessage = {"DW;FREE;hello;Y", SJ("　本文です")};
const std::string kPrepared = "DW;FREE;hello;Y\r\n" + SJ("　本文です") + "\r\n";

TEST_F(ComposeTest, UnchangedOrShortenedTextQueuesNothing) {
  for (const char* body : {"true", "printf 'DW;FREE;hello;Y\\r\\n' > \"$1\"", "rm \"$1\""}) {
    editor(body);
    EXPECT_FALSE(Compose(ctx, kBoardMessage, ctx.net.sendTextFile, "sig")) << body;
    EXPECT_FALSE(fs::exists(dir / "ABC.TXT")) << body;
    EXPECT_FALSE(workFileLeft()) << body;
    EXPECT_EQ(ctx.lastError, 0) << body;
    EXPECT_EQ(ctx.screen.notice, SJ("文章が書き足されていないので、送信テキストには入れませんでした"))
        << body;
  }
}

TEST_F(ComposeTest, OneAddedCharacterQueuesTheWholeMessage) {
  editor("printf 'x' >> \"$1\"");
  EXPECT_TRUE(Compose(ctx, kBoardMessage, ctx.net.sendTextFile, SJ("署名です")));
  EXPECT_EQ(sent(), kPrepared + "x\r\n\r\n" + SJ("署名です") + "\r\n/es\r\n");
  EXPECT_FALSE(workFileLeft());
  EXPECT_EQ(con.suspends(), 1); // the editor was a child with the terminal handed over
}

TEST_F(ComposeTest, ClosingLinesForEmptySignatureAndForAProfile) {
  editor("printf 'text\\n' >> \"$1\"");
  Compose(ctx, kBoardMessage, ctx.net.sendTextFile, "");
  std::string first = kPrepared + "text\r\n\r\n\r\n/es\r\n";
  EXPECT_EQ(sent(), first);
  // A second message follows the first; a profile has no signature line.
  Compose(ctx, {"DP"}, ctx.net.sendTextFile, std::nullopt);
  EXPECT_EQ(sent(), first + "DP\r\ntext\r\n\r\n/es\r\n");
}

TEST_F(ComposeTest, TheEditedFormIsQueued) {
  editor("printf 'DW;OTHER;new title;Y\\r\\nline one\\nline two' > \"$1\"");
  Compose(ctx, kBoardMessage, ctx.net.sendTextFile, "sig");
  EXPECT_EQ(sent(), "DW;OTHER;new title;Y\r\nline one\r\nline two\r\n\r\nsig\r\n/es\r\n");
}

TEST_F(ComposeTest, WorkFileIsPrivateAndNeverWrittenThroughALink) {
  std::ofstream(dir / "victim.txt") << "keep";
  fs::create_symlink(dir / "victim.txt", dir / "ZELKtext.tmp");
  editor("stat -c %a \"$1\" > \"$1.mode\"; test -L \"$1\" && echo link >> \"$1.mode\"; echo more >> \"$1\"");
  EXPECT_TRUE(Compose(ctx, kBoardMessage, ctx.net.sendTextFile, "sig"));
  EXPECT_EQ(slurp(dir / "victim.txt"), "keep");
  EXPECT_EQ(slurp(dir / "ZELKtext.tmp.mode"), "600\n");
  EXPECT_EQ(sent(), kPrepared + "more\r\n\r\nsig\r\n/es\r\n");
}

TEST_F(ComposeTest, UnqueuedTextIsReportedAndKeptUntilTheUserDropsIt) {
  editor("echo more >> \"$1\"");
  std::string target = (dir / "nodir" / "ABC.TXT").string();
  con.setIdleAllowance(0); // the report waits for a key: none scripted, it stays on the screen
  EXPECT_THROW(Compose(ctx, kBoardMessage, target, "sig"), platform::KeyScriptExhausted);
  EXPECT_NE(screenText().find(target), std::string::npos) << con.dump();
  EXPECT_NE(screenText().find(ctx.composeFile), std::string::npos) << con.dump();
  EXPECT_NE(screenText().find("ABC.TXT (ディレク"), std::string::npos) << con.dump(); // why, in words
  EXPECT_EQ(screenText().find("エラー"), std::string::npos) << con.dump();
  con.type("x");
  EXPECT_FALSE(Compose(ctx, kBoardMessage, target, "sig")); // asked first: "x" keeps the text
  EXPECT_FALSE(fs::exists(dir / "nodir"));
  EXPECT_EQ(slurp(dir / "ZELKtext.tmp"), kPrepared + "more\n"); // the user's text survives

  // The next compose asks before the text is dropped; only "y" drops it.
  con.type("n");
  EXPECT_FALSE(Compose(ctx, kBoardMessage, ctx.net.sendTextFile, "sig"));
  EXPECT_EQ(slurp(dir / "ZELKtext.tmp"), kPrepared + "more\n");
  EXPECT_FALSE(fs::exists(dir / "ABC.TXT"));
  EXPECT_EQ(con.pendingKeys(), 0u);
  con.type("y");
  EXPECT_TRUE(Compose(ctx, kBoardMessage, ctx.net.sendTextFile, "sig"));
  EXPECT_EQ(sent(), kPrepared + "more\r\n\r\nsig\r\n/es\r\n");
  EXPECT_FALSE(workFileLeft());
}

// On a UTF-8 terminal the editor writes UTF-8; the queued message is Shift-JIS.
TEST_F(ComposeTest, JapaneseTypedInAUtf8EditorIsQueuedAsShiftJis) {
  auto env = testsupport::bridgeLocale();
  ctx.settings.EDITOR = SJ(testsupport::checkingEditor(dir, "UTF-8", "日本語の本文 ①"));
  EXPECT_TRUE(Compose(ctx, kBoardMessage, ctx.net.sendTextFile, SJ("署名")));
  EXPECT_EQ(sent(), kPrepared + SJ("日本語の本文 ①\r\n\r\n署名\r\n/es\r\n"));
  EXPECT_FALSE(workFileLeft());
}

TEST_F(ComposeTest, UnconvertibleTextQueuesNothingAndIsKept) {
  auto env = testsupport::bridgeLocale();
  ctx.settings.EDITOR = SJ(testsupport::checkingEditor(dir, "UTF-8", "naïve"));
  con.type("<idle>x"); // answers the report of the character
  EXPECT_FALSE(Compose(ctx, kBoardMessage, ctx.net.sendTextFile, "sig"));
  EXPECT_FALSE(fs::exists(dir / "ABC.TXT"));
  EXPECT_TRUE(workFileLeft());
  const std::string kept = keptCopy();
  ASSERT_FALSE(kept.empty());
  EXPECT_NE(slurp(kept).find("naïve"), std::string::npos);
  // Dropping it at the next compose (not continuing it) drops the kept edit too.
  con.type("ny");
  editor("true");
  EXPECT_FALSE(Compose(ctx, kBoardMessage, ctx.net.sendTextFile, "sig"));
  EXPECT_TRUE(keptCopy().empty());
  EXPECT_FALSE(workFileLeft());
}

// The typed text that could not come back is not lost: the next compose continues it.
TEST_F(ComposeTest, NextComposeContinuesTheKeptEdit) {
  auto env = testsupport::bridgeLocale();
  ctx.settings.EDITOR = SJ(testsupport::checkingEditor(dir, "UTF-8", "naïve"));
  con.type("<idle>x");
  EXPECT_FALSE(Compose(ctx, kBoardMessage, ctx.net.sendTextFile, "sig"));
  ASSERT_FALSE(keptCopy().empty());
  con.type("y");
  editor("grep -q naïve \"$1\" && sed -i 's/ï/i/' \"$1\"");
  EXPECT_TRUE(Compose(ctx, {"DW;OTHER;new;Y"}, ctx.net.sendTextFile, "sig"));
  EXPECT_EQ(con.pendingKeys(), 0u);
  EXPECT_EQ(sent(), kPrepared + "naive\r\n\r\nsig\r\n/es\r\n");
  EXPECT_TRUE(keptCopy().empty());
  EXPECT_FALSE(workFileLeft());
}

// A kept edit goes on only for the net and send-text file it was written for, and with the
// signature decision of the compose that started it.
TEST_F(ComposeTest, KeptEditBelongsToItsNetAndSendTextFile) {
  auto env = testsupport::bridgeLocale();
  ctx.net.header = "ABC";
  ctx.settings.EDITOR = SJ(testsupport::checkingEditor(dir, "UTF-8", "naïve"));
  con.type("<idle>x");
  EXPECT_FALSE(Compose(ctx, kBoardMessage, ctx.net.sendTextFile, std::nullopt)); // a board message, unsigned
  const std::string abcCopy = keptCopy();
  ASSERT_FALSE(abcCopy.empty());
  const std::string xyzText = (dir / "XYZ.TXT").string();
  struct Case {
    const char* what;
    std::string net, sendText;
  };
  const Case elsewhere[] = {{"another net", "XYZ", ctx.net.sendTextFile},
                            {"another send-text file", "ABC", xyzText}};
  for (const Case& c : elsewhere) {
    // Only the question to drop the left text, answered no: nothing is offered, nothing queued.
    con.type("n");
    ctx.net.header = c.net;
    EXPECT_FALSE(Compose(ctx, {"UM;Y;memo"}, c.sendText, "sig")) << c.what;
    EXPECT_EQ(con.pendingKeys(), 0u) << c.what;
    EXPECT_FALSE(fs::exists(c.sendText)) << c.what;
  }
  ctx.net.header = "ABC";
  EXPECT_EQ(keptCopy(), abcCopy);
  // At home it is offered and continued, still without the signature given now.
  con.type("y");
  editor("sed -i 's/ï/i/' \"$1\"");
  EXPECT_TRUE(Compose(ctx, {"DW;OTHER;new;Y"}, ctx.net.sendTextFile, "sig"));
  EXPECT_EQ(sent(), kPrepared + "naive\r\n\r\n/es\r\n");
}

TEST_F(ComposeTest, UnusableWorkFilePathRunsNoEditor) {
  editor("echo ran > \"" + (dir / "ran").string() + "\"");
  ctx.composeFile = (dir / "nodir" / "ZELKtext.tmp").string();
  // The failure is said, until a key is pressed.
  EXPECT_THROW(Compose(ctx, kBoardMessage, ctx.net.sendTextFile, "sig"), platform::KeyScriptExhausted);
  EXPECT_NE(
      screenText().find(U8(SJ("編集用のファイルを作れません: ")) + (dir / "nodir" / "ZELKtext.tmp").string()),
      std::string::npos)
      << screenText();
  con.type("<idle>x");
  EXPECT_FALSE(Compose(ctx, kBoardMessage, ctx.net.sendTextFile, "sig"));
  EXPECT_EQ(ctx.lastError, 76);
  EXPECT_FALSE(fs::exists(dir / "ran"));
}

// Queuing a composed text or a command line, swept: a failed or killed file operation anywhere
// leaves the send-text file as it was or with the whole text, never part of it.
TEST_F(ComposeTest, QueuingIsAllOrNothingUnderEveryFault) {
  editor("printf 'added' >> \"$1\"");
  const struct {
    std::function<void()> action;
    std::string kept; // the text a failure keeps for the user
  } cases[] = {
      {[&] { Compose(ctx, kBoardMessage, ctx.net.sendTextFile, SJ("署名")); }, "ZELKtext.tmp"},
      {[&] { AppendCommandLine(ctx, "UM;Y;hello"); }, ""},
  };
  for (const auto& c : cases) {
    testsupport::FaultSweep sweep{ctx, dir,
                                  [&] {
                                    std::ofstream(dir / "ABC.TXT", std::ios::binary) << "old\r\n";
                                    fs::remove(dir / "ZELKtext.tmp");
                                  },
                                  c.action, c.kept};
    sweep.run();
  }
}

TEST_F(ComposeTest, AppendCommandLineAddsExactlyOneLine) {
  for (const char* old : {"old\r\n", "/es"}) { // the user's editor may drop the last line end
    std::ofstream(dir / "ABC.TXT", std::ios::binary) << old;
    EXPECT_EQ(AppendCommandLine(ctx, "UM;Y;hello"), 0);
    EXPECT_EQ(sent(), std::string(old).substr(0, 3) + "\r\nUM;Y;hello\r\n") << old;
  }
  // A composed message after such a line starts on its own line.
  std::ofstream(dir / "ABC.TXT", std::ios::binary) << "/es";
  editor("printf 'x' >> \"$1\"");
  EXPECT_TRUE(Compose(ctx, kBoardMessage, ctx.net.sendTextFile, std::nullopt));
  EXPECT_EQ(sent(), "/es\r\n" + kPrepared + "x\r\n\r\n/es\r\n");

  ctx.net.sendTextFile = (dir / "nodir" / "ABC.TXT").string();
  EXPECT_THROW(AppendCommandLine(ctx, "UN;Y;x"), platform::KeyScriptExhausted); // shown until a key
  EXPECT_EQ(ctx.lastError, 76);
}

TEST_F(ComposeTest, EditSendTextFileOpensItInTheEditor) {
  editor("printf '%s' \"$1\" > \"" + (dir / "arg").string() + "\"");
  EditSendTextFile(ctx);
  EXPECT_EQ(slurp(dir / "arg"), ctx.net.sendTextFile);
}

} // namespace
} // namespace zelk
