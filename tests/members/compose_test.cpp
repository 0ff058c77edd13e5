// Composing with a real child "editor" written by the test.
#include "members/members.h"

#include "platform/headless.h"
#include "screen/screen.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zelk {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct ComposeTest : ::testing::Test {
  ComposeTest() : scr(con), ctx(scr) {
    DetectScreenRows(scr);
    dir = fs::temp_directory_path() /
          ("zelk-compose-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    ctx.composeFile = (dir / "ZELKtext.tmp").string();
    ctx.net.sendTextFile = (dir / "ABC.TXT").string();
  }
  ~ComposeTest() override { fs::remove_all(dir); }

  // An editor: a shell script run on the work file ("$1").
  void editor(const std::string& body) {
    std::ofstream(dir / "ed.sh") << body << "\n";
    ctx.settings.EDITOR = "sh '" + (dir / "ed.sh").string() + "' %1";
  }
  std::string sent() const { return readAll(dir / "ABC.TXT"); }
  bool workFileLeft() const { return fs::exists(fs::symlink_status(dir / "ZELKtext.tmp")); }

  platform::HeadlessConsole con;
  Screen scr;
  Context ctx;
  fs::path dir;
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
  EXPECT_EQ(readAll(dir / "victim.txt"), "keep");
  EXPECT_EQ(readAll(dir / "ZELKtext.tmp.mode"), "600\n");
  EXPECT_EQ(sent(), kPrepared + "more\r\n\r\nsig\r\n/es\r\n");
}

TEST_F(ComposeTest, MissingTextDirectoryKeepsTheWorkFile) {
  editor("echo more >> \"$1\"");
  std::string target = (dir / "nodir" / "ABC.TXT").string();
  EXPECT_FALSE(Compose(ctx, kBoardMessage, target, "sig"));
  EXPECT_EQ(ctx.lastError, 76);
  EXPECT_FALSE(fs::exists(dir / "nodir"));
  EXPECT_EQ(readAll(dir / "ZELKtext.tmp"), kPrepared + "more\n"); // the user's text survives
}

TEST_F(ComposeTest, UnusableWorkFilePathRunsNoEditor) {
  editor("echo ran > \"" + (dir / "ran").string() + "\"");
  ctx.composeFile = (dir / "nodir" / "ZELKtext.tmp").string();
  EXPECT_FALSE(Compose(ctx, kBoardMessage, ctx.net.sendTextFile, "sig"));
  EXPECT_EQ(ctx.lastError, 76);
  EXPECT_FALSE(fs::exists(dir / "ran"));
}

TEST_F(ComposeTest, AppendCommandLineAddsExactlyOneLine) {
  std::ofstream(dir / "ABC.TXT", std::ios::binary) << "old\r\n";
  EXPECT_EQ(AppendCommandLine(ctx, "UM;Y;hello"), 0);
  EXPECT_EQ(sent(), "old\r\nUM;Y;hello\r\n");

  ctx.net.sendTextFile = (dir / "nodir" / "ABC.TXT").string();
  EXPECT_EQ(AppendCommandLine(ctx, "UN;Y;x"), 76);
  EXPECT_EQ(ctx.lastError, 76);
}

TEST_F(ComposeTest, EditSendTextFileOpensItInTheEditor) {
  editor("printf '%s' \"$1\" > \"" + (dir / "arg").string() + "\"");
  EditSendTextFile(ctx);
  EXPECT_EQ(readAll(dir / "arg"), ctx.net.sendTextFile);
}

} // namespace
} // namespace zelk
