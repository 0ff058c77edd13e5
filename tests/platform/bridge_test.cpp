// The encoding bridge's rules: which encoding the tools get, and the strict way back.
#include "platform/bridge.h"
#include "platform/sjis.h"
#include "support/sjis_literal.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

using namespace zelk::platform;
using zelk::testsupport::ScopedEnv;

TEST(Bridge, ToolEncodingFollowsTheLocaleAndTheSwitch) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    const char* bridge;
    bool pass;
    const char* codeset;
  };
  const Case cases[] = {
      {"C.UTF-8", nullptr, nullptr, nullptr, false, "UTF-8"},
      {nullptr, "ja_JP.utf8", nullptr, nullptr, false, "UTF-8"},
      {nullptr, nullptr, "ja_JP.eucJP@x", nullptr, false, "eucJP"},
      {nullptr, nullptr, "ja_JP.SJIS", nullptr, true, ""},
      {"", "ja_JP.Shift_JIS", "C.UTF-8", nullptr, true, ""}, // an empty LC_ALL does not count
      {"ja_JP.CP932", nullptr, nullptr, nullptr, true, ""},
      {"C", nullptr, nullptr, nullptr, false, "UTF-8"}, // no code set: what the screen speaks
      {nullptr, nullptr, nullptr, nullptr, false, "UTF-8"},
      {"xx.NO-SUCH-CODESET", nullptr, nullptr, nullptr, false, "UTF-8"},
      {"C.UTF-8", nullptr, nullptr, "off", true, ""},
      {"C.UTF-8", nullptr, nullptr, "OFF", true, ""},
      {"C.UTF-8", nullptr, nullptr, "on", false, "UTF-8"},
  };
  auto opt = [](const char* v) { return v ? std::optional<std::string>(v) : std::nullopt; };
  for (const Case& c : cases) {
    ScopedEnv env{{"LC_ALL", opt(c.lcAll)},
                  {"LC_CTYPE", opt(c.lcCtype)},
                  {"LANG", opt(c.lang)},
                  {"ZELK_BRIDGE", opt(c.bridge)}};
    const ToolEncoding enc = toolEncoding();
    EXPECT_EQ(enc.passThrough, c.pass) << (c.lcAll ? c.lcAll : "-") << " " << (c.lang ? c.lang : "-");
    EXPECT_EQ(enc.codeset, c.codeset) << (c.lcAll ? c.lcAll : "-") << " " << (c.lang ? c.lang : "-");
  }
}

// What is printed outside the full screen speaks the terminal's encoding, as the plain
// console does (the bridge switch is for tools and does not change it).
TEST(Bridge, TerminalLinesFollowTheLocale) {
  const std::string euc = utf8ToCodeset("EUC-JP", "使用中");
  struct Case {
    const char* lang;
    const char* bridge;
    std::string shown;
  };
  const Case cases[] = {
      {"ja_JP.SJIS", nullptr, SJ("使用中")}, {"C.UTF-8", nullptr, "使用中"}, {"ja_JP.eucJP", nullptr, euc},
      {"ja_JP.ujis", nullptr, euc},          {"C.UTF-8", "off", "使用中"},
  };
  for (const Case& c : cases) {
    ScopedEnv env{{"LC_ALL", std::nullopt},
                  {"LC_CTYPE", std::nullopt},
                  {"LANG", std::string(c.lang)},
                  {"ZELK_BRIDGE", c.bridge ? std::optional<std::string>(c.bridge) : std::nullopt}};
    EXPECT_EQ(sjisForTerminal(SJ("使用中")), c.shown) << c.lang;
    EXPECT_EQ(utf8ForTerminal("使用中"), c.shown) << c.lang;
  }
}

TEST(Bridge, StrictWayBackSaysWhatAndWhere) {
  const ToolEncoding utf8{false, "UTF-8"};
  const ToolEncoding euc{false, "EUC-JP"};
  struct Case {
    const char* what;
    ToolEncoding enc;
    std::string text;
    long line, column;
    const char* found;
  };
  const Case cases[] = {
      {"accent", utf8, "ok\r\nあいé\r\n", 2, 3, "U+00E9"},
      {"emoji", utf8, "😀", 1, 1, "U+1F600"},
      {"replacement char", utf8, "a\xEF\xBF\xBD", 1, 2, "U+FFFD"},
      {"not UTF-8", utf8, "ab\xFF", 1, 3, "byte FF"},
      {"cut sequence", utf8, "ab\xE3\x81", 1, 3, "byte E3"},
      {"not EUC-JP", euc, "a\xFF\xFF", 1, 2, "byte FF"},
  };
  for (const Case& c : cases) {
    std::string sjis = "unchanged";
    StrictFailure f;
    EXPECT_FALSE(toolToSjisStrict(c.enc, c.text, "", sjis, f)) << c.what;
    EXPECT_EQ(sjis, "unchanged") << c.what;
    EXPECT_EQ(f.line, c.line) << c.what;
    EXPECT_EQ(f.column, c.column) << c.what;
    EXPECT_EQ(f.what, c.found) << c.what;
  }
}

TEST(Bridge, UntouchedLinesKeepTheirBytes) {
  const ToolEncoding utf8{false, "UTF-8"};
  // NEC-selected ⅰ (EEEF) reads as U+2170, which is written back as the IBM code (FA40); a
  // byte pair no table knows reads as U+FFFD. Left alone, both lines come back as they were.
  const std::string original = "\xEE\xEF\r\n\x85\x40 raw\r\n" + SJ("本文\r\n");
  const std::string shown = sjisToTool(utf8, original);
  std::string back;
  StrictFailure f;
  ASSERT_TRUE(toolToSjisStrict(utf8, shown + "ⅰ 新しい行\r\n", original, back, f));
  EXPECT_EQ(back, original + "\xFA\x40" + SJ(" 新しい行\r\n"));
  // A line changed next to them is converted, the others stay.
  ASSERT_TRUE(toolToSjisStrict(utf8, "ⅰ\r\n\xEF\xBF\xBD raw\r\n本文 追記\r\n", original, back, f));
  EXPECT_EQ(back, "\xEE\xEF\r\n\x85\x40 raw\r\n" + SJ("本文 追記\r\n"));
}

// What an editor writes back, in any line ends, comes back with CR LF on every line (the last
// one too); lines the tool's encoding could not show keep their bytes while they are left
// alone, and a changed line standing for one of them is refused with the character and place.
TEST(Bridge, WayBackEndsLinesWithCrLfAndLosesNoCharacter) {
  const ToolEncoding utf8{false, "UTF-8"}, euc{false, "EUC-JP"};
  auto inEuc = [](const std::string& text) { return utf8ToCodeset("EUC-JP", text); };
  const std::string memo = SJ("UM;Y;メモ①おわり");
  struct Case {
    const char* what;
    ToolEncoding enc;
    std::string original, edited, back;
    long line = 0, column = 0;
    const char* lost = "";
  };
  const Case cases[] = {
      {"LF only (vim, nano)", utf8, "a\r\n", "a\nnew\n", "a\r\nnew\r\n"},
      {"last line unended", utf8, "a\r\n", "a\r\nnew", "a\r\nnew\r\n"},
      {"LF lines added to CR LF (mcedit)", utf8, "a\r\nb\r\n", "a\r\nx\nb\r\ny\n", "a\r\nx\r\nb\r\ny\r\n"},
      // EUC-JP shows ① as "?": the line keeps its bytes while it is left alone.
      {"unshown character left alone", euc, memo + "\r\nb\r\n", inEuc("UM;Y;メモ?おわり\nc\n"),
       memo + "\r\nc\r\n"},
      {"equal forms of different lines", euc, SJ("①\r\n②\r\n"), "?\n?\nz\n", SJ("①\r\n②\r\nz\r\n")},
      {"unshown character's line changed", euc, memo + "\r\nb\r\n", inEuc("UM;Y;メモ?おわり!\nb\n"), "", 1, 8,
       "U+2460"},
      {"changed in its place", euc, "a\r\n" + memo + "\r\nb\r\n", inEuc("a\nメモ?\nb\n"), "", 2, 8, "U+2460"},
      {"changed at the end", euc, "a\r\n" + SJ("髙橋\r\n"), inEuc("a\n?橋さん\n"), "", 2, 1, "U+9AD9"},
  };
  for (const Case& c : cases) {
    std::string back = "unchanged";
    StrictFailure f;
    const bool ok = toolToSjisStrict(c.enc, c.edited, c.original, back, f);
    EXPECT_EQ(ok, c.lost[0] == 0) << c.what;
    if (ok) {
      EXPECT_EQ(back, c.back) << c.what;
      continue;
    }
    EXPECT_EQ(back, "unchanged") << c.what;
    EXPECT_EQ(std::make_tuple(f.line, f.column, f.what, f.notShown),
              std::make_tuple(c.line, c.column, std::string(c.lost), true))
        << c.what;
  }
}

TEST(Sjis, Utf8PrefixAllowsOnlyACutLastCharacter) {
  struct Case {
    std::string bytes;
    bool valid, prefix;
  };
  const Case cases[] = {
      {"日本", true, true},
      {"日\xE6\x9C", false, true},
      {"\xE6\x9C"
       "x",
       false, false},
      {"a\x80", false, false},
      {"a\xF5", false, false},
      {"", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isValidUtf8(c.bytes), c.valid) << c.bytes;
    EXPECT_EQ(isValidUtf8Prefix(c.bytes), c.prefix) << c.bytes;
  }
}

} // namespace
