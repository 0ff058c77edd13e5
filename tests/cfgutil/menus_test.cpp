// The menus of zelkcfg, driven headless: layouts, editing, the net list and the rewrites of
// ZELK.CFG.
#include "cfgutil/cfgutil.h"

#include "platform/headless.h"
#include "platform/txn.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "support/cfg_keys.h"
#include "support/files.h"
#include "support/headless_context.h"
#include "support/sjis_literal.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace zelk {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kSep(78, '-');
using testsupport::kCfgCommonKeys;
using testsupport::kCfgNetKeys;

using Values = std::map<std::string, std::string>;

// The common values of the fixture as loaded (UP_DIR and DOWN_DIR already directory prefixes).
Values commonValues() {
  Values v;
  for (const char* k : kCfgCommonKeys) v[k] = "0";
  v["EDITOR"] = "vi %1";
  v["PAGER"] = "less";
  v["UP_DIR"] = "C:\\UP\\";
  v["DOWN_DIR"] = "C:\\DOWN\\";
  v["BPS"] = "2400,9600";
  v["RATE"] = "230";
  v["WTERM"] = "none";
  return v;
}
Values netValues(const std::string& id) {
  Values v;
  for (const char* k : kCfgNetKeys) v[k] = "";
  v["LOG_DIR"] = "C:\\LOG\\";
  v["MAKE_DIR"] = "C:\\ZELK\\" + id + "\\";
  v["ID"] = id + "00001";
  v["SIGN"] = SJ("署名");
  v["RATE2"] = "180";
  return v;
}

// The file in the layout the utility writes.
Lines commonPart(const Values& v) {
  Lines l{kSep, SJ("                        ＺＥＬＫ．ＥＸＥ用設定ファイル"), kSep};
  for (const char* k : kCfgCommonKeys) {
    l.push_back(k);
    l.push_back(v.at(k));
  }
  l.push_back(kSep);
  return l;
}
Lines netList(const std::vector<std::pair<std::string, std::string>>& nets) {
  Lines l{"NET_NAME_START"};
  for (const auto& [h, n] : nets) {
    l.push_back(h);
    l.push_back(n);
  }
  l.push_back("NET_NAME_END");
  l.push_back(kSep);
  return l;
}
Lines section(const std::string& header, const Values& v) {
  Lines l{"CFG_START_" + header};
  for (const char* k : kCfgNetKeys) {
    l.push_back(k);
    l.push_back(v.at(k));
  }
  l.push_back("CFG_END_" + header);
  l.push_back(kSep);
  return l;
}
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
using testsupport::crlf;

// Two nets, a comment between the common part and the net list, values in forms the loaders
// normalise (lower-case directories without "\", a lower-case key).
std::string fixture() {
  std::string cfg = crlf({kSep, SJ("                        ＺＥＬＫ．ＥＸＥ用設定ファイル"), kSep});
  Values v = commonValues();
  v["UP_DIR"] = "c:\\up";
  v["DOWN_DIR"] = "c:\\down";
  for (const char* k : kCfgCommonKeys)
    cfg += (std::string(k) == "PAGER" ? "pager" : k) + std::string("\r\n") + v[k] + "\r\n";
  cfg += crlf(
      {kSep, SJ("; 自分用のメモ"), "NET_NAME_START", "ABC", SJ("あいう"), "XYZ", "Xi", "NET_NAME_END", kSep});
  cfg += crlf(section("ABC", netValues("ABC")) + section("XYZ", netValues("XYZ")));
  return cfg;
}

// A console that lets another writer act once, when so many keys are left to read.
class InterruptingConsole : public platform::HeadlessConsole {
public:
  using HeadlessConsole::HeadlessConsole;
  void interruptAt(size_t keysLeft, std::function<void()> act) {
    keysLeft_ = keysLeft;
    act_ = std::move(act);
  }
  platform::KeyPress readKeyPress() override {
    if (act_ && pendingKeys() == keysLeft_) std::exchange(act_, nullptr)();
    return HeadlessConsole::readKeyPress();
  }

private:
  size_t keysLeft_ = 0;
  std::function<void()> act_;
};

class MenusTest : public ::testing::Test {
protected:
  void SetUp() override { reset(); }
  // A fresh run: the fixture file, a new context, no scratch files.
  void reset() {
    fs::remove(dir_ / "zelk_cfg.bak");
    fs::remove(dir_ / "zelk_cfg.tmp");
    write(fixture());
    ctx_ = std::make_unique<Context>(screen_);
    ctx_->configDir = dir_.string() + "/";
  }
  void write(const std::string& cfg) { testsupport::writeBytes(dir_ / "ZELK.CFG", cfg); }
  std::string read(const std::string& name = "ZELK.CFG") const { return testsupport::slurp(dir_ / name); }
  // Runs the menus on a whole key script (ending in the main menu's 9).
  void run(const std::string& keys) {
    console_.type(keys);
    RunConfigMenus(*ctx_);
    EXPECT_EQ(console_.pendingKeys(), 0u);
  }
  // Runs the menus until the script runs dry, leaving the screen to be read.
  void runUntilDry(const std::string& keys) {
    console_.type(keys);
    EXPECT_THROW(RunConfigMenus(*ctx_), platform::KeyScriptExhausted);
  }
  std::string row(int r) const { return testsupport::trimmed(console_.rowText(r)); }

  testsupport::ScratchDir scratch_{"zelk_cfgmenu"};
  const fs::path& dir_ = scratch_.path();
  InterruptingConsole console_{25};
  Screen screen_{console_};
  std::unique_ptr<Context> ctx_;
};

TEST_F(MenusTest, MenuLayouts) {
  struct Case {
    const char* keys;
    int row;
    const char* text;
  };
  const Case cases[] = {
      {"", 1, "   ＺＥＬＫ ＣＦＧ Utility     12:34:56"},
      {"", 7, "                       ＺＥＬＫ．ＣＦＧ　の設定を行います"},
      {"", 15, "                        ９・・・設定を終える"},
      {"", 19, "                                       処理を選んでください："},
      {"1", 5, "                       全ネット共通データの設定を行います"},
      {"1", 16, "                        ５・・・その他"},
      {"1", 21, "                                       処理を選んでください："},
      {"2", 2, "                    設定するＮＥＴを選んでください：?"},
      {"2", 3, " 1:ABC      あいう"},
      {"2", 4, " 2:XYZ      Xi"},
      {"2", 22, "                                        98:削除"},
      {"2", 23, "                                        99:新規登録    / 0:戻る"},
      {"2", 24, ""},
      {"12", 10, "         ３・・・ＬＺＨ処理　： 0"},
      {"12", 14, "         ９・・・戻る"},
      {"13", 5, "         １・・・ファイル並び替え  ： １→最大値"},
      {"13", 14, "         Ａ・・・切り出しファイル名： *    (ABC*.LOG)"},
      {"13", 17, "                                       処理を選んでください："},
      {"14", 8, "         ２・・・ＷＴＥＲＭ  ： none"},
      {"14", 12, "         ９・・・戻る"},
      {"14", 15, "                                       処理を選んでください："},
      {"15", 8, "         ２・・・転送速度    ： 230"},
      {"22<Enter>", 1, "   ＺＥＬＫ ＣＦＧ Utility     12:34:56     Xi"},
      {"22<Enter>", 7, "                             XYZ      Xi"},
      {"22<Enter>2", 5, "                             XYZ      Xi"},
      {"22<Enter>2", 12, " ６・・・転送速度  ： 180"},
      {"22<Enter>2", 14, " ９・・・戻る"},
      {"22<Enter>1", 7, "         １・・・LOG FILE      ： C:\\LOG\\"},
      // Editing: the help lines from row 19, the field after " >>".
      {"121", 21, " %1 がない場合は、その後ろにファイル名を付け足します。"},
      {"121", 23, " >> vi %1"},
      {"131", 19, "ファイルリストをソートするときの並び方の順番を設定します。"},
      {"131", 21, "          １：最大値→１"},
  };
  for (const Case& c : cases) {
    reset();
    runUntilDry(c.keys);
    EXPECT_EQ(row(c.row), c.text) << "keys " << c.keys << " row " << c.row;
  }
  // The clock is green reverse, the right half of the title line cyan reverse.
  EXPECT_EQ(console_.rowColours(1).substr(31, 8), "GGGGGGGG");
  EXPECT_EQ(console_.rowColours(1).substr(40, 40), std::string(40, 'C'));
}

TEST_F(MenusTest, LeavingTheCommonMenuWritesTheLayout) {
  const std::string original = read();
  // Directories: PAD gets a value; child programs: the editor loses "%1" (BS twice); ESC in a
  // field changes nothing.
  run("1"
      "13<BS>mg<Enter>9"
      "2"
      "1<BS><BS>mg<Enter>"
      "2<BS>x<Esc>"
      "9"
      "9"
      "9");
  Values v = commonValues();
  v["EDITOR"] = "vi mg";
  v["PAD"] = "mg";
  // The comment outside the net list and the sections is dropped.
  const Lines want = commonPart(v) + netList({{"ABC", SJ("あいう")}, {"XYZ", "Xi"}}) +
                     section("ABC", netValues("ABC")) + section("XYZ", netValues("XYZ"));
  EXPECT_EQ(read(), crlf(want));
  EXPECT_EQ(read("zelk_cfg.bak"), original);
  EXPECT_FALSE(fs::exists(dir_ / "zelk_cfg.tmp"));
}

TEST_F(MenusTest, ShortDirectoriesAreSavedAsPrefixes) {
  std::string cfg = fixture();
  cfg.replace(cfg.find("c:\\up\r\n"), 7, "up\r\n");
  cfg.replace(cfg.find("c:\\down\r\n"), 9, "dn\r\n");
  write(cfg);
  run("1"
      "9"
      "9");
  Values v = commonValues();
  v["UP_DIR"] = "UP\\";
  v["DOWN_DIR"] = "DN\\";
  EXPECT_EQ(read(), crlf(commonPart(v) + netList({{"ABC", SJ("あいう")}, {"XYZ", "Xi"}}) +
                         section("ABC", netValues("ABC")) + section("XYZ", netValues("XYZ"))));
}

// A ZELK.CFG saved in UTF-8 is read as such and written back in Shift-JIS.
TEST_F(MenusTest, Utf8FileIsWrittenBackInShiftJis) {
  write(U8(fixture()));
  run("1"
      "9"
      "9");
  EXPECT_EQ(read(), crlf(commonPart(commonValues()) + netList({{"ABC", SJ("あいう")}, {"XYZ", "Xi"}}) +
                         section("ABC", netValues("ABC")) + section("XYZ", netValues("XYZ"))));
}

TEST_F(MenusTest, ValueEntries) {
  struct Case {
    const char* keys;
    const char* key;
    const char* value;
    int beeps;
  };
  const Case cases[] = {
      {"152<BS><BS><BS>12.6<Enter>9", "RATE", "13", 0},
      {"152<BS><BS><BS>-7<Enter>9", "RATE", "-7", 0},
      {"152<BS><BS><BS>-2.5<Enter>9", "RATE", "-3", 0}, // half away from zero
      {"152<BS><BS><BS>.5<Enter>9", "RATE", "1", 0},    // a fraction alone
      {"152<BS><BS><BS> 12.4x<Enter>9", "RATE", "12", 0},
      {"152<BS><BS><BS>32767.5<Enter>9", "RATE", "230", 1},
      {"152<BS><BS><BS>9999999999<Enter>9", "RATE", "230", 1},
      {"152<BS><BS><BS>-.<Enter>9", "RATE", "230", 1},
      {"152<BS><BS><BS>40000<Enter>9", "RATE", "230", 1},                          // beyond 16 bits
      {"152<BS><BS><BS>abc<Enter>9", "RATE", "230", 1},                            // no number
      {"152<BS><BS><BS><Enter>9", "RATE", "230", 0},                               // empty: unchanged
      {"142<BS><BS><BS><BS>C:\\WT\\HIST.TXT<Enter>9", "WTERM", "C:\\WT\\HIST", 4}, // limit 10
      {"1312<Enter>9", "SORT", "0", 0},                                            // not a switch value
      {"1311<Enter>9", "SORT", "1", 0},
      {"13a1<Enter>9", "LOGWILD", "1", 0}, // letters in either case
  };
  for (const Case& c : cases) {
    reset();
    const int beepsBefore = console_.beeps();
    run(std::string(c.keys) + "99");
    Values v = commonValues();
    v[c.key] = c.value;
    EXPECT_EQ(read(), crlf(commonPart(v) + netList({{"ABC", SJ("あいう")}, {"XYZ", "Xi"}}) +
                           section("ABC", netValues("ABC")) + section("XYZ", netValues("XYZ"))))
        << c.keys;
    EXPECT_EQ(console_.beeps() - beepsBefore, c.beeps) << c.keys;
  }
}

TEST_F(MenusTest, ChoosingANetLeavesTheSendTextDirectoryAsWritten) {
  std::string cfg = fixture();
  cfg.replace(cfg.find("TEXT\r\n0\r\n"), 9, "TEXT\r\nc:\\text\r\n");
  write(cfg);
  // Net 1 chosen and left, then the common settings left: both parts are rewritten.
  run("2"
      "1<Enter>"
      "9"
      "0<Enter>"
      "1"
      "9"
      "9");
  const std::string got = read();
  EXPECT_NE(got.find("\r\nTEXT\r\nc:\\text\r\n"), std::string::npos) << U8(got);
  EXPECT_EQ(ctx_->net.sendTextFile, "C:\\TEXT\\ABC.TXT");
}

TEST_F(MenusTest, NetAddedEditedAndRemoved) {
  // New net "new" (typed in lower case), its ID set; then net 1 deleted; back; finish.
  run("2"
      "99<Enter>new<Enter>Nu<Enter>"
      "21N0001<Enter>9"
      "9"
      "98<Enter>1<Enter>y<Enter>"
      "0<Enter>"
      "9");
  // The new net took the values held (none: no net was edited before), RATE2 the common rate.
  Values nu;
  for (const char* k : kCfgNetKeys) nu[k] = "";
  nu["ID"] = "N0001";
  nu["RATE2"] = "230";
  // Only net rewrites happened: the common part and its comment stay as they were.
  std::string cfg = fixture();
  const std::string want =
      cfg.substr(0, cfg.find("NET_NAME_START")) +
      crlf(netList({{"XYZ", "Xi"}, {"new", "Nu"}}) + section("XYZ", netValues("XYZ")) + section("NEW", nu));
  EXPECT_EQ(U8(read()), U8(want));
  EXPECT_EQ(read("zelk_cfg.bak"), fixture()); // the file as it was before this run

  // The net menu lists what is left (headers upper-cased by the loader).
  reset();
  write(want);
  runUntilDry("2");
  EXPECT_EQ(row(3), " 1:XYZ      Xi");
  EXPECT_EQ(row(4), " 2:NEW      Nu");
}

TEST_F(MenusTest, DeletionAskedAndRefused) {
  // A number out of range, then "n" to the question: nothing is rewritten.
  run("2"
      "98<Enter>7<Enter>"
      "98<Enter>2<Enter>n<Enter>"
      "x1<Enter>"
      "0<Enter>9");
  EXPECT_EQ(read(), fixture());
  EXPECT_FALSE(fs::exists(dir_ / "zelk_cfg.bak"));
  // The question names the net.
  runUntilDry("2"
              "98<Enter>2<Enter>");
  EXPECT_EQ(row(2), "   XYZ      に関するデータを削除してよろしいですか？(Y/[N])");
}

TEST_F(MenusTest, NetWithoutSectionEndsTheProgram) {
  std::string cfg = fixture();
  cfg.insert(cfg.find("NET_NAME_END"), "DEF\r\nDelta\r\n");
  write(cfg);
  console_.type("2"
                "3<Enter>");
  try {
    RunConfigMenus(*ctx_);
    FAIL() << "the menus went on";
  } catch (const ProgramExit& e) {
    ASSERT_EQ(e.messages.size(), 1u);
    EXPECT_EQ(U8(e.messages[0]), "Delta : DEF に関する設定が見つかりません");
  }
  EXPECT_EQ(read(), cfg);
}

TEST_F(MenusTest, FailedRewriteLeavesTheFile) {
  const std::string original = read();
  struct Obstacle {
    const char* what;
    bool readOnlyDir;
  };
  for (const Obstacle o : {Obstacle{"read-only directory", true}, Obstacle{"scratch name taken", false}}) {
    if (o.readOnlyDir) {
      fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
      if (std::ofstream(dir_ / "probe").good()) { // root writes anyway
        fs::remove(dir_ / "probe");
        fs::permissions(dir_, fs::perms::owner_all);
        continue;
      }
    } else {
      fs::create_directory(dir_ / "zelk_cfg.tmp");
    }
    const int beepsBefore = console_.beeps();
    runUntilDry("19"); // leaving the common menu writes
    EXPECT_EQ(row(22).rfind("ZELK.CFG を書き換えられませんでした", 0), 0u) << o.what << ": " << row(22);
    EXPECT_EQ(console_.beeps() - beepsBefore, 1) << o.what;
    fs::permissions(dir_, fs::perms::owner_all);
    EXPECT_EQ(read(), original) << o.what;
    EXPECT_FALSE(fs::exists(dir_ / "zelk_cfg.bak")) << o.what;
  }
}

// Another zelkcfg in the middle of its rewrite holds the lock: ours waits for nothing and saves
// nothing, saying who has the file.
TEST_F(MenusTest, RewriteRefusedWhileAnotherHoldsTheFile) {
  const std::string original = read();
  platform::DirLock other;
  std::string holder;
  ASSERT_EQ(other.acquire(ctx_->configDir, "zelkcfg", holder, kConfigLockName), 0);
  runUntilDry("19");
  EXPECT_EQ(row(22),
            "ZELK.CFG は別のプログラムが書き換え中です: zelkcfg (pid " + std::to_string(getpid()) + ")");
  EXPECT_EQ(read(), original);
  other.release();
  reset();
  run("19"
      "9");
  EXPECT_TRUE(fs::exists(dir_ / "zelk_cfg.bak")) << "the rewrite goes ahead once the lock is free";
}

// A second session (or an editor) saved ZELK.CFG while this one was open: this one's save would
// put back what it read and silently undo that change, so it saves nothing and says why.
TEST_F(MenusTest, AFileChangedSinceItWasReadIsNotReplaced) {
  const std::string theirs = fixture() + "; saved by another session\r\n";
  console_.interruptAt(1, [&] { write(theirs); }); // before the key that leaves the common menu
  runUntilDry("19");
  EXPECT_EQ(row(21), "ZELK.CFG は読み込んだ後に変更されたため保存しません:");
  EXPECT_EQ(row(22), ctx_->configFile());
  EXPECT_EQ(read(), theirs);
  EXPECT_FALSE(fs::exists(dir_ / "zelk_cfg.bak"));
}

// A zelk browsing a net whose database is the ZELK.CFG directory does not stop a rewrite.
TEST_F(MenusTest, NetLockInTheSameDirectoryDoesNotBlockARewrite) {
  platform::DirLock net;
  std::string holder;
  ASSERT_EQ(net.acquire(ctx_->configDir, "zelk", holder), 0);
  run("19"
      "9");
  EXPECT_TRUE(fs::exists(dir_ / "zelk_cfg.bak"));
}

TEST(CfgRewrites, LineTransformations) {
  testsupport::HeadlessContext headless;
  Context& ctx = headless.ctx;
  ctx.netCount = 1;
  ctx.nets[1] = {"ABC", "A"};
  ctx.net.header = "abc";
  ctx.settings.ID = "ABC00001";
  ctx.currentRate = 5;
  const std::string d10(10, '-');
  Lines body{"CFG_START_ABC"};
  for (const char* k : kCfgNetKeys) {
    body.push_back(k);
    body.push_back(std::string(k) == "ID" ? "ABC00001" : std::string(k) == "RATE2" ? "5" : "");
  }
  body.push_back("CFG_END_ABC");

  // Runs of separator lines shrink to their first line; other lines stay.
  EXPECT_EQ(TidiedSeparators({"a", kSep, d10 + "x", kSep, "b", kSep, "", kSep}),
            (Lines{"a", kSep, "b", kSep, "", kSep}));
  // A file without a net list gets one before its first section; the section body is replaced.
  EXPECT_EQ(NetSectionLines(ctx, {"x", "cfg_start_abc", "ID", "old", "junk", "cfg_end_abc", "y"}),
            (Lines{"x", "NET_NAME_START", "ABC", "A", "NET_NAME_END", kSep, "cfg_start_abc"} +
             Lines(body.begin() + 1, body.end() - 1) + Lines{"cfg_end_abc", kSep, "y"}));
  // A section that is not in the file is added at the end.
  EXPECT_EQ(NetSectionLines(ctx, {"NET_NAME_START", "NET_NAME_END"}),
            (Lines{"NET_NAME_START", "ABC", "A", "NET_NAME_END", kSep} + body + Lines{kSep}));
  // Deleting an unterminated section stops at the next section.
  ctx.netCount = 0;
  EXPECT_EQ(DeletedNetLines(ctx, {"CFG_START_XYZ", "ID", "1", "CFG_START_B", "CFG_END_B"}, "xyz"),
            (Lines{"CFG_START_B", "CFG_END_B"}));
  EXPECT_EQ(NewNetLines({"a"}, "NeW"), (Lines{"a", "CFG_START_NEW", "", "CFG_END_NEW"}));
}

// The net menu's number input and the deletion question, cell by cell: characters and
// attributes of row 2 while the user types.
TEST_F(MenusTest, NumberInputAndQuestionCells) {
  struct Case {
    const char* keys;
    const char* text;
  };
  const Case cases[] = {
      {"2", "                    設定するＮＥＴを選んでください：? "},
      {"212", "                    設定するＮＥＴを選んでください：? 12"},
      {"2123<BS>", "                    設定するＮＥＴを選んでください：? 12"},
      {"21234567", "                    設定するＮＥＴを選んでください：? 123456"},
      {"2ab<Enter>", "                    設定するＮＥＴを選んでください：? "},
      {"298<Enter>", "                    削除するＮＥＴを選んでください：? "},
      {"298<Enter>2<Enter>yes", "   XYZ      に関するデータを削除してよろしいですか？(Y/[N]) yes"},
  };
  for (const Case& c : cases) {
    reset();
    runUntilDry(c.keys);
    std::string want = SJ(c.text);
    want.resize(80, ' ');
    EXPECT_EQ(console_.rowBytes(2), want) << c.keys;
    EXPECT_EQ(console_.rowColours(2), std::string(80, 'w')) << c.keys;
  }
}

// A console whose clock moves on each time it is read.
class TickingConsole : public platform::HeadlessConsole {
public:
  using HeadlessConsole::HeadlessConsole;
  std::string timeOfDay() override {
    ++ticks_;
    return "00:00:" + std::string(ticks_ % 100 < 10 ? "0" : "") + std::to_string(ticks_ % 100);
  }
  int ticks() const { return ticks_; }

private:
  int ticks_ = 0;
};

// While a number or an answer is typed, the clock on the title line goes on.
TEST(CfgMenuClock, FollowsEveryPollOfTheInputs) {
  for (const char* keys : {"2"
                           "1<idle><idle>",
                           "2"
                           "98<Enter>2<Enter>y<idle><idle>"}) {
    TickingConsole con(25);
    Screen scr(con);
    Context ctx(scr);
    testsupport::ScratchDir dir("zelk_cfgclock");
    testsupport::writeBytes(dir.path() / "ZELK.CFG", fixture());
    ctx.configDir = dir.prefix();
    con.type(keys);
    EXPECT_THROW(RunConfigMenus(ctx), platform::KeyScriptExhausted);
    const std::string last =
        "00:00:" + std::string(con.ticks() % 100 < 10 ? "0" : "") + std::to_string(con.ticks() % 100);
    EXPECT_EQ(con.rowBytes(1).substr(31, 8), last) << keys;
    EXPECT_EQ(con.rowColours(1).substr(31, 8), "GGGGGGGG") << keys;
  }
}

} // namespace
} // namespace zelk
