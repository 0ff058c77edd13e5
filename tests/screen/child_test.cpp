// Child programs: command lines as the settings build them, and real children that record
// the arguments they were given.
#include "screen/screen.h"

#include "platform/bridge.h"
#include "platform/headless.h"
#include "platform/process.h"
#include "support/files.h"
#include "support/sjis_literal.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace zelk {
namespace {

namespace fs = std::filesystem;
using platform::HeadlessConsole;

TEST(EditorCommandLineTest, ReplacesTheFirstPercentOneOrAppendsThePath) {
  const std::string path = "/tmp/日本語 dir/ZELKtext.tmp";
  const std::string q = platform::shellQuote(path);
  testsupport::ScopedEnv env{{"VISUAL", std::nullopt}, {"EDITOR", "myed -x"}};
  struct Case {
    std::string setting;
    std::string expected;
  };
  const Case cases[] = {
      {"vi %1 -n", "vi " + q + " -n"},
      {"vi", "vi " + q},
      {"vi -n", "vi -n " + q},
      {"ed %1 %1", "ed " + q + " %1"},
      {"%1", q},
      {SJ("エディタ -f %1"), "エディタ -f " + q}, // the setting reaches the host once, as UTF-8
      {"", "myed -x " + q},                       // empty: $VISUAL, then $EDITOR
      {"  ", "myed -x " + q},
  };
  for (const Case& c : cases) EXPECT_EQ(EditorCommandLine(c.setting, path), c.expected) << c.setting;
  EXPECT_EQ(q.front(), '\''); // one shell word
  {
    testsupport::ScopedEnv visual{{"VISUAL", "vis"}};
    EXPECT_EQ(EditorCommandLine("", path), "vis " + q);
  }
  testsupport::ScopedEnv none{{"EDITOR", std::nullopt}};
  EXPECT_EQ(EditorCommandLine("", path), "vi " + q);
}

// A scratch directory under a Japanese name, with a script that writes each argument on its
// own line into args.txt.
struct ChildTest : ::testing::Test {
  ChildTest() : scr(con) {
    DetectScreenRows(scr);
    fs::create_directories(dir);
    // Settings are Shift-JIS, as ZELK.CFG holds them.
    recorder = SJ(testsupport::script(dir / "rec.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                                          (dir / "args.txt").string() + "\"\n"));
  }
  std::vector<std::string> args() const {
    std::ifstream in(dir / "args.txt");
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    fs::remove(dir / "args.txt");
    return out;
  }
  // The DOS path (Shift-JIS) of a host path (UTF-8).
  static std::string dos(const fs::path& p) { return SJ(p.string()); }
  void scribble() { PrintAt(scr, 1, 5, "old screen"); }
  bool cleared() const { return con.rowText(5) == std::string(80, ' '); }

  testsupport::ScopedEnv passThrough{{"ZELK_BRIDGE", "off"}}; // tests that want it switch it on
  HeadlessConsole con;
  Screen scr;
  testsupport::ScratchDir top{"zelk-child"};
  const fs::path dir = top.path() / "日本語 ﾃﾞｨﾚｸﾄﾘ";
  std::string recorder;
};

// Every child program gets its path as one word, converted to the host's name exactly once.
TEST_F(ChildTest, EveryChildGetsJapanesePathsAsOneHostWord) {
  const fs::path supplement = dir / "ﾃｽﾄ.ﾎｿｸ";
  const fs::path pad = dir / "a file; rm x.PAD";
  const fs::path archive = dir / "アーカイブ.LZH";
  testsupport::writeBytes(supplement, SJ("説明\r\n"));
  struct Case {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"editor", [&] { RunEditor(scr, recorder + " %1 --opt", dos(pad)); }, {pad.string(), "--opt"}},
      {"pager", [&] { RunPager(scr, recorder + " -p", dos(supplement)); }, {"-p", supplement.string()}},
      {"help", [&] { ShowHelp(scr, 2, recorder, dos(dir) + "/"); }, {(dir / "zelkhlp2.txt").string()}},
      {"archive",
       [&] {
         con.type("<idle>x");
         RunArchiveTool(scr, recorder + " l", dos(archive));
       },
       {"l", archive.string()}},
      {"find",
       [&] {
         con.type("<idle>x");
         RunFindTool(scr, recorder + " --name=", "   1 " + SJ("ﾃｽﾄ") + "     .LZH  1");
       },
       {"--name=ﾃｽﾄ.LZH"}},
  };
  for (const Case& c : cases) {
    scribble();
    const int clears = con.suspendedClears();
    c.run();
    EXPECT_EQ(args(), c.expected) << c.what;
    EXPECT_EQ(con.suspendedClears(), clears + 1) << c.what; // the terminal's own screen too
    EXPECT_TRUE(cleared()) << c.what;
  }
  EXPECT_EQ(con.pendingKeys(), 0u);
}

TEST_F(ChildTest, ShellIsTheUsersOwnUnderAJapaneseDirectory) {
  const fs::path marker = dir / "started";
  testsupport::ScopedEnv env{{"SHELL", (dir / "シェル.sh").string()}};
  testsupport::script(dir / "シェル.sh", "echo ok > '" + marker.string() + "'\n");
  RunShell(scr, SJ(" EXIT で戻ります。"));
  EXPECT_EQ(testsupport::slurp(marker), "ok\n");
  ASSERT_EQ(con.suspendedText().size(), 1u);
  EXPECT_EQ(U8(con.suspendedText()[0]), " EXIT で戻ります。");
}

// Tools whose output must be read wait for a key where the key prompt always is.
TEST_F(ChildTest, FindAndArchiveToolsPauseAtTheKeyPromptPlace) {
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"find", [&] { RunFindTool(scr, recorder + " ", "   1 ABCD    .LZH  12345    *ABC00001 comment"); }},
      {"archive", [&] { RunArchiveTool(scr, recorder + " l", dos(dir / "A.LZH")); }},
  };
  for (const Case& c : cases) {
    con.type("<idle>x"); // the key that answers the pause after the tool
    const size_t shown = con.suspendedText().size();
    c.run();
    EXPECT_EQ(con.pendingKeys(), 0u) << c.what;
    ASSERT_EQ(con.suspendedText().size(), shown + 1) << c.what;
    EXPECT_EQ(con.suspendedText().back(), AnyKeyPrompt()) << c.what;
    EXPECT_EQ(con.suspendedAt(), std::make_pair(scr.StatusRow, 50)) << c.what;
  }
  // The pager and the editor end without a pause.
  RunPager(scr, recorder, dos(dir / "x.txt"));
  EXPECT_EQ(con.suspendedText().size(), 2u);
}

// Keys typed while the tool ran (here "k" before the pause) are dropped; the next key ends it.
TEST_F(ChildTest, PauseAfterAToolDropsKeysTypedWhileItRan) {
  const std::function<void()> tools[] = {
      [&] { RunFindTool(scr, recorder + " ", "   1 ABCD    .LZH  12345    *ABC00001 comment"); },
      [&] { RunArchiveTool(scr, recorder + " l", dos(dir / "A.LZH")); },
  };
  for (const auto& run : tools) {
    con.type("kk<idle>x<idle>y");
    run();
    EXPECT_EQ(InKey(scr), "") << "the idle after the key that ended the pause";
    EXPECT_EQ(InKey(scr), "y");
  }
}

TEST_F(ChildTest, FindToolGetsTheBlankFreeNameGluedToTheSetting) {
  con.type("<idle>x<idle>x");
  RunFindTool(scr, recorder + " --name=", "   1 ABCD    .LZH  12345    *ABC00001 comment");
  EXPECT_EQ(args(), (std::vector<std::string>{"--name=ABCD.LZH"}));
  // A name from a host's list is never read by the shell.
  RunFindTool(scr, recorder + " ", "   2 $(id)`x`.LZH");
  EXPECT_EQ(args(), (std::vector<std::string>{"$(id)`x`.LZH"}));
}

// A relative path or a listed name beginning with "-" reaches no child as an option.
TEST_F(ChildTest, PathsAndNamesBeginningWithADashAreNeverOptions) {
  testsupport::ScopedCwd cwd(dir);
  fs::create_directories(dir / "-text");
  testsupport::writeBytes(dir / "-text" / "ABC.TXT", "x\r\n");
  struct Case {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"editor", [&] { RunEditor(scr, recorder, "-text\\ABC.TXT"); }, {"./-text/ABC.TXT"}},
      {"pager", [&] { RunPager(scr, recorder, "-text\\ABC.TXT"); }, {"./-text/ABC.TXT"}},
      {"archive",
       [&] {
         con.type("<idle>x");
         RunArchiveTool(scr, recorder + " x", "-rf.LZH");
       },
       {"x", "./-rf.LZH"}},
      {"relative", [&] { RunPager(scr, recorder, "A.TXT"); }, {"./A.TXT"}},
      {"find, glued",
       [&] {
         con.type("<idle>x");
         RunFindTool(scr, recorder + " --name=", "   1 -rf     .LZH  1");
       },
       {"--name=./-rf.LZH"}},
      {"find, a word",
       [&] {
         con.type("<idle>x");
         RunFindTool(scr, recorder + " ", "   1 -rf     .LZH  1");
       },
       {"./-rf.LZH"}},
  };
  for (const Case& c : cases) {
    c.run();
    EXPECT_EQ(args(), c.expected) << c.what;
  }
}

TEST_F(ChildTest, HelpRunsThePagerOnTheFileBesideTheConfiguration) {
  std::string configDir = (dir / "cfg dir").string() + "/";
  fs::create_directories(configDir);
  for (int which : {1, 2, 7}) {
    ShowHelp(scr, which, recorder, SJ(configDir));
    std::string name = which == 1 ? "zelkhlp1.txt" : "zelkhlp2.txt";
    EXPECT_EQ(args(), (std::vector<std::string>{configDir + name})) << which;
  }
}

// ---- The encoding bridge, with real tools that check what they were given ------------------

// A Shift-JIS file with NEC and IBM extension characters, one of them in its NEC-selected
// code (which a plain round trip would turn into the IBM one).
const std::string kPad = "ABC_U.PAD";
std::string padText() { return SJ("①ⅰ纊 テスト\r\n") + "\xEE\xEF" + SJ(" 行2\r\n"); }

TEST_F(ChildTest, EditorWorksInTheLocaleEncodingAndTheTextComesBackAsShiftJis) {
  struct Case {
    const char* locale;
    const char* iconvName;
  };
  const Case cases[] = {
      {"C.UTF-8", "UTF-8"}, {"ja_JP.UTF-8", "UTF-8"}, {"ja_JP.eucJP", "EUC-JP"}, {"", "UTF-8"}};
  for (const Case& c : cases) {
    auto env = testsupport::bridgeLocale(c.locale);
    testsupport::ScopedEnv lang{{"LANG", std::nullopt}, {"LC_CTYPE", std::nullopt}};
    const fs::path file = dir / kPad;
    testsupport::writeBytes(file, padText());
    const std::string editor = SJ(testsupport::checkingEditor(dir, c.iconvName, "追加 行"));
    EXPECT_TRUE(RunEditor(scr, editor + " %1", dos(file))) << c.locale;
    EXPECT_EQ(testsupport::slurp(file), padText() + SJ("追加 行\r\n")) << c.locale;
    const std::string given = testsupport::slurp(dir / "editor.log");
    EXPECT_EQ(given.find(file.string()), std::string::npos) << "the editor got the original";
    fs::remove(dir / "editor.log");
    EXPECT_TRUE(platform::keptEditCopy(dos(file)).empty()) << c.locale;
  }
}

TEST_F(ChildTest, EditorWithoutChangesLeavesTheFileAndNoCopy) {
  auto env = testsupport::bridgeLocale();
  const fs::path file = dir / kPad;
  testsupport::writeBytes(file, padText() + "\x85\x40 raw\r\n"); // a byte pair no table has
  const std::string touch = SJ(testsupport::script(
      dir / "touch.sh", "printf '%s\\n' \"$1\" > '" + (dir / "args.txt").string() + "'\n"));
  EXPECT_TRUE(RunEditor(scr, touch, dos(file)));
  EXPECT_EQ(testsupport::slurp(file), padText() + "\x85\x40 raw\r\n");
  EXPECT_EQ(args().size(), 1u);
  // The copy the editor had is gone again.
  EXPECT_TRUE(platform::keptEditCopy(dos(file)).empty());
}

TEST_F(ChildTest, UnconvertibleCharacterIsReportedAndTheEditIsKeptForTheNextOne) {
  auto env = testsupport::bridgeLocale();
  const fs::path file = dir / kPad;
  testsupport::writeBytes(file, padText());
  // The report waits for a key: with none scripted it is still on the screen afterwards.
  con.setIdleAllowance(0);
  EXPECT_THROW(RunEditor(scr, SJ(testsupport::checkingEditor(dir, "UTF-8", "café 😀")), dos(file)),
               platform::KeyScriptExhausted);
  EXPECT_EQ(testsupport::slurp(file), padText()); // unchanged
  const std::string kept = platform::keptEditCopy(dos(file));
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(testsupport::slurp(kept), platform::sjisToUtf8(padText()) + "café 😀\r\n");
  // It names the character, the place and the file.
  EXPECT_NE(con.dump().find("U+00E9 (3 行 4 桁)"), std::string::npos) << con.dump();
  EXPECT_NE(con.dump().find(kPad), std::string::npos) << con.dump();
  EXPECT_NE(con.dump().find(kept), std::string::npos) << con.dump();
  EXPECT_NE(con.dump().find("この続きから始まります"), std::string::npos) << con.dump();

  // Edited again without the fix: still refused, still kept.
  con.type("<idle>x");
  const std::string look = SJ(testsupport::script(dir / "look.sh", "true\n"));
  EXPECT_FALSE(RunEditor(scr, look, dos(file)));
  EXPECT_EQ(testsupport::slurp(file), padText());
  EXPECT_EQ(con.pendingKeys(), 0u);

  // The next edit starts from the kept text; once it is fixed, it comes back.
  const std::string fix = SJ(testsupport::script(dir / "fix.sh", "sed -i 's/é/e/; s/ 😀//' \"$1\"\n"));
  EXPECT_TRUE(RunEditor(scr, fix, dos(file)));
  EXPECT_EQ(testsupport::slurp(file), padText() + "cafe\r\n");
  EXPECT_TRUE(platform::keptEditCopy(dos(file)).empty());
}

// A write-back that fails (the directory went away meanwhile) keeps the edit and says so.
TEST_F(ChildTest, FailedWriteBackKeepsTheEdit) {
  auto env = testsupport::bridgeLocale();
  const fs::path sub = dir / "パッド";
  fs::create_directories(sub);
  const fs::path file = sub / kPad;
  testsupport::writeBytes(file, padText());
  const std::string ed =
      SJ(testsupport::script(dir / "gone.sh", "echo 新しい行 >> \"$1\"; rm -rf '" + sub.string() + "'\n"));
  con.setIdleAllowance(0);
  EXPECT_THROW(RunEditor(scr, ed, dos(file)), platform::KeyScriptExhausted);
  EXPECT_NE(con.dump().find("書き戻せません (ディレクトリがありません)"), std::string::npos) << con.dump();
  const std::string kept = platform::keptEditCopy(dos(file));
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(testsupport::slurp(kept), platform::sjisToUtf8(padText()) + "新しい行\n");
  platform::discardKeptEdit(dos(file));
  EXPECT_TRUE(platform::keptEditCopy(dos(file)).empty());
}

// Between a refused edit and the next one the file may change: zelk appends to pads and the
// send-text file, the terminal program empties them after sending.
TEST_F(ChildTest, KeptEditNeverWritesOverNewerText) {
  auto env = testsupport::bridgeLocale();
  const fs::path file = dir / "ABC.TXT";
  const std::string fix = SJ(testsupport::script(dir / "fix.sh", "sed -i 's/é/e/' \"$1\"\n"));
  const std::string bad = SJ(testsupport::checkingEditor(dir, "UTF-8", "café"));
  struct Case {
    const char* what;
    std::string meanwhile;
    std::string after;
    bool resumed;
  };
  const Case cases[] = {
      {"appended", padText() + "UM;Y;memo\r\n", padText() + "cafe\r\nUM;Y;memo\r\n", true},
      {"unchanged", padText(), padText() + "cafe\r\n", true},
      {"emptied by the terminal program", "", "", false},
  };
  for (const Case& c : cases) {
    testsupport::writeBytes(file, padText());
    con.type("<idle>x");
    EXPECT_FALSE(RunEditor(scr, bad, dos(file))) << c.what;
    const std::string kept = platform::keptEditCopy(dos(file));
    testsupport::writeBytes(file, c.meanwhile);
    EXPECT_TRUE(RunEditor(scr, fix, dos(file))) << c.what;
    EXPECT_EQ(testsupport::slurp(file), c.after) << c.what;
    // A stale edit is put aside, not lost.
    EXPECT_EQ(fs::exists(kept + ".old"), !c.resumed) << c.what;
    EXPECT_TRUE(platform::keptEditCopy(dos(file)).empty()) << c.what;
    fs::remove(kept + ".old");
  }
}

// The terminal program may send and empty the file, or zelk append to it, while the editor
// is open: the edit never writes older text over that.
TEST_F(ChildTest, EditNeverWritesOverTextChangedWhileTheEditorWasOpen) {
  auto env = testsupport::bridgeLocale();
  const fs::path file = dir / "ABC.TXT";
  struct Case {
    const char* what;
    std::string meanwhile;
    std::string after;
    bool kept;
  };
  const Case cases[] = {
      // the one that succeeds first: the others leave no keys
      {"appended", "UM;Y;memo\r\n", padText() + SJ("新しい行\r\n") + "UM;Y;memo\r\n", false},
      {"emptied by the terminal program", "", "", true},
      {"rewritten", "other\r\n", "other\r\n", true},
  };
  for (const Case& c : cases) {
    testsupport::writeBytes(file, padText());
    testsupport::writeBytes(dir / "meanwhile", c.meanwhile);
    const std::string redirect = c.what == std::string("appended") ? " >> '" : " > '";
    const std::string ed = SJ(testsupport::script(dir / "race.sh", "echo 新しい行 >> \"$1\"; cat '" +
                                                                       (dir / "meanwhile").string() + "'" +
                                                                       redirect + file.string() + "'\n"));
    if (c.kept) {
      // The report waits for a key: with none scripted it is still on the screen afterwards.
      con.setIdleAllowance(0);
      EXPECT_THROW(RunEditor(scr, ed, dos(file)), platform::KeyScriptExhausted) << c.what;
    } else {
      EXPECT_TRUE(RunEditor(scr, ed, dos(file))) << c.what;
    }
    EXPECT_EQ(testsupport::slurp(file), c.after) << c.what;
    // Nothing is left to resume on the changed file: the edit is put aside at once, and the
    // report names where.
    EXPECT_TRUE(platform::keptEditCopy(dos(file)).empty()) << c.what;
    if (!c.kept) continue;
    const std::string screen = con.dump();
    EXPECT_NE(screen.find("編集中に変わりました"), std::string::npos) << screen;
    const size_t from = screen.find(platform::privateScratchDir() + "/edit-");
    ASSERT_NE(from, std::string::npos) << screen;
    const std::string aside = screen.substr(from, screen.find_first_of(" \n", from) - from);
    EXPECT_TRUE(aside.ends_with("-ABC.TXT.old")) << aside;
    EXPECT_EQ(testsupport::slurp(aside), platform::sjisToUtf8(padText()) + "新しい行\n") << c.what;
    fs::remove(aside);
  }
}

// Every stale edit is put aside under its own name; one that cannot be resumed is said so.
TEST_F(ChildTest, SetAsideEditsNeverWriteOverEachOther) {
  auto env = testsupport::bridgeLocale();
  const fs::path file = dir / "ABC.TXT";
  const std::string look = SJ(testsupport::script(dir / "look.sh", "true\n"));
  std::string kept;
  for (const char* typed : {"one é", "two é"}) {
    testsupport::writeBytes(file, padText());
    con.type("<idle>x");
    EXPECT_FALSE(RunEditor(scr, SJ(testsupport::checkingEditor(dir, "UTF-8", typed)), dos(file))) << typed;
    kept = platform::keptEditCopy(dos(file));
    testsupport::writeBytes(file, ""); // sent and emptied: the next edit puts the kept one aside
    EXPECT_TRUE(RunEditor(scr, look, dos(file))) << typed;
  }
  EXPECT_NE(testsupport::slurp(kept + ".old").find("one é"), std::string::npos);
  EXPECT_NE(testsupport::slurp(kept + ".old1").find("two é"), std::string::npos);
  fs::remove(kept + ".old");
  fs::remove(kept + ".old1");

  // The copy's base cannot be written (a directory holds its name): kept, but not resumable.
  testsupport::writeBytes(file, padText());
  const std::string block =
      SJ(testsupport::script(dir / "block.sh", "echo café >> \"$1\"; mkdir \"$1.base\"\n"));
  con.setIdleAllowance(0);
  EXPECT_THROW(RunEditor(scr, block, dos(file)), platform::KeyScriptExhausted);
  kept = platform::keptEditCopy(dos(file));
  ASSERT_FALSE(kept.empty());
  EXPECT_NE(con.dump().find("次の編集では使いません"), std::string::npos) << con.dump();
  fs::remove(kept + ".base");
  platform::discardKeptEdit(dos(file));
}

TEST_F(ChildTest, PagerReadsAPrivateConvertedCopyAndTheOriginalStaysAsItIs) {
  const fs::path file = dir / "ﾃｽﾄ.ﾎｿｸ";
  testsupport::writeBytes(file, padText());
  struct Case {
    const char* locale;
    const char* bridge;
    const char* iconvName;
    bool copy;
    std::string shown;
  };
  const std::string all = platform::sjisToUtf8(padText());
  const Case cases[] = {
      {"C.UTF-8", nullptr, "UTF-8", true, all},
      {"ja_JP.eucJP", nullptr, "EUC-JP", true, "??纊 テスト\r\n? 行2\r\n"}, // no NEC characters there
      {"ja_JP.SJIS", nullptr, "CP932", false, all}, // the tools speak Shift-JIS themselves
      {"C.UTF-8", "off", "CP932", false, all},      // switched off
  };
  for (const Case& c : cases) {
    testsupport::ScopedEnv env{
        {"LC_ALL", c.locale},
        {"ZELK_BRIDGE", c.bridge ? std::optional<std::string>(c.bridge) : std::nullopt}};
    RunPager(scr, SJ(testsupport::checkingPager(dir, c.iconvName)), dos(file));
    std::istringstream log(testsupport::slurp(dir / "pager.log"));
    std::string path, mode, text((std::istreambuf_iterator<char>(log)), {});
    std::istringstream head(text);
    std::getline(head, path);
    std::getline(head, mode);
    std::string rest((std::istreambuf_iterator<char>(head)), {});
    EXPECT_EQ(rest, c.shown) << c.locale;
    EXPECT_EQ(path != file.string(), c.copy) << c.locale;
    if (c.copy) {
      EXPECT_EQ(mode, "600") << c.locale;
      EXPECT_FALSE(fs::exists(path)) << "the copy is removed afterwards";
    }
    EXPECT_EQ(testsupport::slurp(file), padText());
  }
}

} // namespace
} // namespace zelk
