// The check of ZELK.CFG for missing keys.
#include "cfgutil/cfgutil.h"

#include "platform/headless.h"
#include "screen/screen.h"
#include "support/cfg_keys.h"
#include "support/files.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zelk {
namespace {

using testsupport::kCfgCommonKeys;
using testsupport::kCfgNetKeys;

std::string section(const std::string& header, const std::string& skipKey = "", bool closed = true) {
  std::string s = "CFG_START_" + header + "\r\n";
  for (const char* k : kCfgNetKeys)
    if (k != skipKey) s += std::string(k) + "\r\nvalue\r\n";
  if (closed) s += "CFG_END_" + header + "\r\n";
  return s;
}

std::string common(const std::string& skipKey = "") {
  std::string s = std::string(78, '-') + "\r\n";
  for (const char* k : kCfgCommonKeys)
    if (k != skipKey) s += std::string(k) + "\r\n0\r\n";
  return s;
}

// An empty list still yields both marker lines, which is a valid list of no nets. Tests of the
// common keys use that to get no "checking" lines.
std::string netList(const std::vector<std::pair<std::string, std::string>>& nets) {
  std::string s = "NET_NAME_START\r\n";
  for (const auto& [header, name] : nets) s += header + "\r\n" + name + "\r\n";
  return s + "NET_NAME_END\r\n";
}

class CheckTest : public ::testing::Test {
protected:
  // The check gets its directory as a prefix ending in a backslash, while the tests write through
  // a filesystem path. Both have to lead to the same ZELK.CFG.
  void SetUp() override { ctx_.configDir = dir_.string() + "\\"; }

  // Runs the check on the given file; returns its lines after the four heading lines, UTF-8.
  std::vector<std::string> check(const std::string& cfg) {
    testsupport::writeBytes(dir_ / "ZELK.CFG", cfg);
    result_ = CheckConfiguration(ctx_);
    EXPECT_GE(result_.lines.size(), 4u);
    // EXPECT_GE does not stop the function, and ASSERT cannot be used where a value is returned,
    // so this guard keeps the indexing below within the lines.
    if (result_.lines.size() < 4) return {};
    EXPECT_EQ(U8(result_.lines[0]), "ZELK.CFG のチェックを行います");
    EXPECT_EQ(U8(result_.lines[2]), "ＺＥＬＫ登録ＮＥＴ共通データ...");
    std::vector<std::string> rest;
    for (size_t i = 4; i < result_.lines.size(); ++i) rest.push_back(U8(result_.lines[i]));
    // Every finding beeps once.
    EXPECT_EQ(console_.beeps() - beepsBefore_, result_.findings);
    // The console's beep count runs on through a test. Moving the baseline lets a test call
    // check() several times and compare only the beeps of the latest call.
    beepsBefore_ = console_.beeps();
    EXPECT_EQ(readBack(), cfg); // never changes the file
    return rest;
  }
  std::string readBack() { return testsupport::slurp(dir_ / "ZELK.CFG"); }

  // Members are built in declaration order and each needs an earlier one: dir_ refers into
  // scratch_, screen_ uses console_, ctx_ uses screen_. Keep this order.
  testsupport::ScratchDir scratch_{"zelk_check"};
  const std::filesystem::path& dir_ = scratch_.path();
  platform::HeadlessConsole console_{25};
  Screen screen_{console_};
  Context ctx_{screen_};
  CheckResult result_;
  int beepsBefore_ = 0;
};

using Lines = std::vector<std::string>;

TEST_F(CheckTest, CompleteFileGivesOnlyTheNetLines) {
  const std::string cfg = common() + netList({{"ABC", "Alpha"}, {"XYZ", SJ("ぜっと")}}) + section("ABC") +
                          section("XYZ", "RATE2"); // RATE2 is not required
  EXPECT_EQ(check(cfg), (Lines{"checking ABC : Alpha .....", "checking XYZ : ぜっと ....."}));
  EXPECT_EQ(result_.findings, 0);
  // The listing is on the console too.
  EXPECT_EQ(console_.rowText(1).rfind("ZELK.CFG のチェックを行います", 0), 0u) << console_.rowText(1);
  // Row 5 is the first line after the four heading lines. rfind from position 0 tests for a
  // prefix, so the rest of the row does not matter.
  EXPECT_EQ(console_.rowText(5).rfind("checking ABC : Alpha .....", 0), 0u) << console_.rowText(5);
}

TEST_F(CheckTest, MissingCommonKeysInOrder) {
  std::string cfg = common("FIND") + netList({});
  // "pad" in lower case still counts; drop the upper-case one and add it back lower-cased.
  cfg.replace(cfg.find("PAD\r\n"), 5, "pad\r\n");
  // The key must fill its line exactly: "FILEHEADER " is reported as missing, although letter case
  // is ignored.
  cfg.replace(cfg.find("FILEHEADER\r\n"), 12, "FILEHEADER \r\n"); // a trailing blank does not count
  EXPECT_EQ(check(cfg), (Lines{"<FIND>に関する設定がありません", "<FILEHEADER>に関する設定がありません"}));
  EXPECT_EQ(result_.findings, 2);
}

TEST_F(CheckTest, BrokenNetListEndsTheCheck) {
  std::string ninetyOne = "NET_NAME_START\r\n";
  for (int n = 0; n < 91; ++n) ninetyOne += "N" + std::to_string(n) + "\r\nname\r\n";
  ninetyOne += "NET_NAME_END\r\n";
  std::string ninety = "NET_NAME_START\r\n";
  for (int n = 0; n < 90; ++n) ninety += "N" + std::to_string(n) + "\r\nname\r\n";
  ninety += "NET_NAME_END\r\n";

  const std::string broken = "ＮＥＴリスト登録のところに間違いがあります";
  struct Case {
    std::string cfg;
    Lines lines;
  };
  const Case cases[] = {
      {common("PAD"), {broken}}, // no NET_NAME_START: nothing else is checked
      {common() + "NET_NAME_START\r\nABC\r\nAlpha\r\n", {broken}},
      {common() + "NET_NAME_START\r\nABC\r\n", {broken}},
      {common() + ninetyOne, {broken}},
  };
  for (const Case& c : cases) EXPECT_EQ(check(c.cfg), c.lines);

  // Ninety nets are read: the check goes on to each of them.
  Lines lines = check(common() + ninety);
  ASSERT_EQ(lines.size(), 180u);
  EXPECT_EQ(lines[178], "checking N89 : name .....");
  EXPECT_EQ(lines[179], "name : N89 に関する設定が見つかりません");
}

TEST_F(CheckTest, NetSectionFindings) {
  // ABC lacks one key, DEF is listed but has no section, and GHI lacks a key and its end line.
  const std::string cfg = common() + netList({{"ABC", "Alpha"}, {"DEF", "Delta"}, {"GHI", "Gamma"}}) +
                          section("ABC", "SIGN") + section("GHI", "ID", /*closed=*/false) +
                          "SIGN\r\n"; // after the unterminated section: counts for GHI
  EXPECT_EQ(check(cfg), (Lines{
                            "checking ABC : Alpha .....",
                            "[ABC] の <SIGN>に関する設定がありません",
                            "checking DEF : Delta .....",
                            "Delta : DEF に関する設定が見つかりません",
                            "checking GHI : Gamma .....",
                            "[GHI] の <ID>に関する設定がありません",
                            "[GHI] の <CFG_END>に関する設定がありません",
                        }));
  // Seven lines but four findings: SIGN, the absent DEF section, ID and CFG_END. The "checking"
  // lines are not counted and do not beep.
  EXPECT_EQ(result_.findings, 4);
}

TEST_F(CheckTest, KeysOfAnotherSectionDoNotCount) {
  // ABC's section lacks SIGN; XYZ's section right after it has one.
  const std::string cfg =
      common() + netList({{"ABC", "Alpha"}, {"XYZ", "Xi"}}) + section("ABC", "SIGN") + section("XYZ");
  EXPECT_EQ(check(cfg), (Lines{"checking ABC : Alpha .....", "[ABC] の <SIGN>に関する設定がありません",
                               "checking XYZ : Xi ....."}));
  // Nor when ABC's section has no end: it stops where XYZ's begins.
  const std::string open = common() + netList({{"ABC", "Alpha"}, {"XYZ", "Xi"}}) +
                           section("ABC", "SIGN", /*closed=*/false) + section("XYZ");
  EXPECT_EQ(check(open), (Lines{"checking ABC : Alpha .....", "[ABC] の <SIGN>に関する設定がありません",
                                "[ABC] の <CFG_END>に関する設定がありません", "checking XYZ : Xi ....."}));
}

TEST_F(CheckTest, LowerCaseHeaderFindsItsSection) {
  // The net list keeps the header as typed; the section lines are upper case.
  const std::string cfg = common() + netList({{"abc", "Alpha"}}) + section("ABC");
  EXPECT_EQ(check(cfg), (Lines{"checking abc : Alpha ....."}));
  EXPECT_EQ(check(common() + netList({{"ABC", "Alpha"}}) + section("abc")),
            (Lines{"checking ABC : Alpha ....."}));
}

TEST_F(CheckTest, MissingFileIsReported) {
  // CheckConfiguration is called directly because check() would first write a ZELK.CFG and then
  // compare it.
  ctx_.configDir = (dir_ / "nowhere").string() + "\\";
  CheckResult r = CheckConfiguration(ctx_);
  EXPECT_TRUE(r.fileMissing);
  ASSERT_EQ(r.lines.size(), 5u);
  EXPECT_NE(U8(r.lines[4]).find("ZELK.CFG が見つかりません"), std::string::npos) << U8(r.lines[4]);
  EXPECT_EQ(console_.beeps(), 1);
}

} // namespace
} // namespace zelk
