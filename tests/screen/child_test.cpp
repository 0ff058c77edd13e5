// Child programs: command lines as the settings build them, and real children that record
// the arguments they were given.
#include "screen/screen.h"

#include "platform/headless.h"
#include "platform/process.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zelk {
namespace {

namespace fs = std::filesystem;
using platform::HeadlessConsole;

TEST(EditorCommandLineTest, ReplacesTheFirstPercentOneOrAppendsThePath) {
  const std::string path = "/tmp/some dir/ZELKtext.tmp";
  const std::string q = platform::quotedHostPath(path);
  struct Case { const char* setting; std::string expected; };
  const Case cases[] = {
      {"vi %1 -n", "vi " + q + " -n"},
      {"vi", "vi " + q},
      {"vi -n", "vi -n " + q},
      {"ed %1 %1", "ed " + q + " %1"},
      {"%1", q},
  };
  for (const Case& c : cases) EXPECT_EQ(EditorCommandLine(c.setting, path), c.expected) << c.setting;
  EXPECT_EQ(q.front(), '\''); // one shell word
}

// A scratch directory with a script that writes each argument on its own line into args.txt.
struct ChildTest : ::testing::Test {
  ChildTest() : scr(con) {
    DetectScreenRows(scr);
    dir = fs::temp_directory_path() /
          ("zelk-child-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "rec.sh") << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                                  << (dir / "args.txt").string() << "\"\n";
    recorder = "sh '" + (dir / "rec.sh").string() + "'";
  }
  ~ChildTest() override { fs::remove_all(dir); }

  std::vector<std::string> args() const {
    std::ifstream in(dir / "args.txt");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  void scribble() { PrintAt(scr, 1, 5, "old screen"); }
  bool cleared() const { return con.rowText(5) == std::string(80, ' '); }

  HeadlessConsole con;
  Screen scr;
  fs::path dir;
  std::string recorder;
};

TEST_F(ChildTest, EditorGetsTheHostPathAsOneWord) {
  std::string file = (dir / "a file; rm x.txt").string();
  scribble();
  RunEditor(scr, recorder + " %1 --opt", file);
  EXPECT_EQ(args(), (std::vector<std::string>{file, "--opt"}));
  EXPECT_EQ(con.suspends(), 1);
  EXPECT_TRUE(cleared());
}

TEST_F(ChildTest, PagerAndArchiveToolGetSettingBlankPath) {
  std::string file = (dir / "it's here.txt").string();
  RunPager(scr, recorder + " -p", file);
  EXPECT_EQ(args(), (std::vector<std::string>{"-p", file}));
  RunArchiveTool(scr, recorder + " l", file);
  EXPECT_EQ(args(), (std::vector<std::string>{"l", file}));
}

TEST_F(ChildTest, FindToolGetsTheBlankFreeNameGluedToTheSetting) {
  std::string line = "   1 ABCD    .LZH  12345    *ABC00001 comment";
  con.type("<idle>x"); // the key that answers the pause after the tool
  scribble();
  RunFindTool(scr, recorder + " --name=", line);
  EXPECT_EQ(args(), (std::vector<std::string>{"--name=ABCD.LZH"}));
  EXPECT_EQ(con.pendingKeys(), 0u);
  // The pause is shown where the tool's output is: on the terminal the child had.
  ASSERT_EQ(con.suspendedText().size(), 1u);
  EXPECT_NE(U8(con.suspendedText()[0]).find("何かｷｰを押してください"), std::string::npos);
  EXPECT_TRUE(cleared());

  // A name from a host's list is never read by the shell.
  con.type("<idle>x");
  RunFindTool(scr, recorder + " ", "   2 $(id)`x`.LZH");
  EXPECT_EQ(args(), (std::vector<std::string>{"$(id)`x`.LZH"}));
}

TEST_F(ChildTest, HelpRunsThePagerOnTheFileBesideTheConfiguration) {
  std::string configDir = (dir / "cfg dir").string() + "/";
  fs::create_directories(configDir);
  for (int which : {1, 2, 7}) {
    ShowHelp(scr, which, recorder, configDir);
    std::string name = which == 1 ? "zelkhlp1.txt" : "zelkhlp2.txt";
    EXPECT_EQ(args(), (std::vector<std::string>{configDir + name})) << which;
  }
}

} // namespace
} // namespace zelk
