// DOS path routines and the pattern expansion.
#include "textutil/textutil.h"

#include "platform/files.h"
#include "support/files.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace zelk {
namespace {

// Checks the path routines, the pattern expansion and the literal conversion against fixed
// Shift-JIS bytes. The table-driven cases copy each input first, because the routines under test
// write back into their arguments. The expansion cases create real host files in a scratch
// directory, then pass a table whose patterns start at entry 1 together with a count that the call
// updates. This constant recurs in the path cases because a byte-wise search would take its second
// byte for a separator.
const std::string kTrail5C = "\x95\x5C"; // "表": its trail byte is "\"

TEST(SEn, ModesMakeAndUndoDirectoryPrefixes) {
  struct Case {
    std::string path;
    int mode;
    std::string result;
  };
  const Case cases[] = {
      {"c:\\zelk", 2, "C:\\ZELK\\"},
      {"C:\\ZELK\\", 2, "C:\\ZELK\\"},
      {"A:", 2, "A:"},
      {"A:\\", 2, "A:\\"},
      // Every directory but a bare drive or its root becomes a prefix, however short.
      {"TMP", 2, "TMP\\"},
      {"up", 2, "UP\\"},
      {"db", 2, "DB\\"},
      {"c:db", 2, "C:DB\\"},
      {"c:", 2, "C:"},
      {"\\", 2, "\\"},
      {"tmpd", 2, "TMPD\\"},
      {"", 2, ""},
      {"c:", 1, "C:\\"},
      {"C:\\X\\", 1, "C:\\X\\"},
      {"", 1, "\\"},
      {"C:\\ZELK_CHK\\", 3, "C:\\ZELK_CHK"},
      {"A:\\", 3, "A:\\"},
      {"C:\\ZELK", 3, "C:\\ZELK"},
      {"\\", 3, "\\"},
      {"c:\\zelk", 0, "C:\\ZELK"},
      {"c:\\zelk\\", 7, "C:\\ZELK\\"},
      // A kanji ending in byte 5Ch is no trailing "\".
      {"c:\\" + kTrail5C, 2, "C:\\" + kTrail5C + "\\"},
      {"C:\\" + kTrail5C, 3, "C:\\" + kTrail5C},
      {"c:\\" + kTrail5C + "\\", 3, "C:\\" + kTrail5C},
      // Host paths end in "/".
      {"/home/me/zelk/", 2, "/HOME/ME/ZELK/"},
      {"/home/me/zelk", 2, "/HOME/ME/ZELK\\"},
      {"/home/me/zelk/", 3, "/HOME/ME/ZELK"},
  };
  for (const Case& c : cases) {
    std::string path = c.path;
    EXPECT_EQ(S_EN(path, c.mode), c.result) << U8(c.path) << " mode " << c.mode;
  }
}

TEST(SEn, UpperCasesTheArgumentButNotItsKanji) {
  std::string path = "c:\\zelk\\\x83\x72"
                     "abc";
  EXPECT_EQ(S_EN(path, 2), "C:\\ZELK\\\x83\x72"
                           "ABC\\");
  EXPECT_EQ(path, "C:\\ZELK\\\x83\x72"
                  "ABC"); // the argument itself, without the "\"

  const std::string constant = "c:\\x";
  EXPECT_EQ(S_EN(constant, 2), "C:\\X\\");
  EXPECT_EQ(constant, "c:\\x");
}

TEST(SGetpat, SplitsDirectoryAndName) {
  struct Case {
    std::string path, directory, name;
  };
  const Case cases[] = {
      {"C:\\LOG\\ABC0101.LOG", "C:\\LOG\\", "ABC0101.LOG"},
      {"B:ABC.QMV", "B:", "ABC.QMV"},
      {"ABC.QMV", "", "ABC.QMV"},
      {"C:\\LOG\\", "C:\\LOG\\", ""},
      {"C:\\" + kTrail5C, "C:\\", kTrail5C},
      {"C:\\" + kTrail5C + "\\A.TXT", "C:\\" + kTrail5C + "\\", "A.TXT"},
      {"/tmp/x/A.QMV", "/tmp/x/", "A.QMV"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    std::string path = c.path, directory = "old";
    S_GETPAT(path, directory);
    EXPECT_EQ(directory, c.directory) << U8(c.path);
    EXPECT_EQ(path, c.name) << U8(c.path);
  }
}

// A scratch directory of host files for the expansion.
class ExpandTest : public ::testing::Test {
protected:
  // Must stay declared before dir_, which binds to its path during construction.
  testsupport::ScratchDir scratch_{"zelk_expand"};
  const std::filesystem::path& dir_ = scratch_.path();
  // The temporary stream closes at the end of the statement, so the file is complete before any
  // expansion runs.
  void touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  // The DOS-usable prefix of the scratch directory (a host path without drive).
  std::string prefix() const { return dir_.string() + "\\"; }

  // Entry 0 is skipped. A multiset ignores the host's listing order yet still exposes duplicates.
  static std::multiset<std::string> entries(const StringTable& t, int count) {
    return {t.begin() + 1, t.begin() + 1 + count};
  }
};

TEST_F(ExpandTest, ReplacesPatternsByDirectoryPlusName) {
  touch("ABC0001.QMV");
  touch("abc0002.qmv"); // the host's own spelling, found without regard to case
  touch("ABC0003.QMV");
  touch("ZELK.FBD");
  std::filesystem::create_directory(dir_ / "OLD.QMV"); // subdirectories are listed too

  StringTable table(kMaxExpandedNames + 1);
  table[1] = prefix() + "*.QMV";
  table[2] = prefix() + "NOSUCH*.LOG";
  table[3] = prefix() + "zelk.fbd";
  int count = 3;
  EXPECT_FALSE(ExpandPatterns(count, table));
  // Four matches, one unmatched pattern and one plain name: 4 + 1 + 1 = 6.
  ASSERT_EQ(count, 6);
  EXPECT_EQ(entries(table, 4), (std::multiset<std::string>{prefix() + "ABC0001.QMV", prefix() + "ABC0002.QMV",
                                                           prefix() + "ABC0003.QMV", prefix() + "OLD.QMV"}));
  // The first pattern's names come before the second's; a pattern without match stays.
  EXPECT_EQ(table[5], prefix() + "NOSUCH*.LOG");
  EXPECT_EQ(table[6], prefix() + "ZELK.FBD");
}

TEST_F(ExpandTest, MissingDirectoryAndPlainNamesComeBackAsThemselves) {
  StringTable table(4);
  table[1] = prefix() + "NODIR\\*.QMV";
  table[2] = "NOFILE.TXT";
  int count = 2;
  EXPECT_FALSE(ExpandPatterns(count, table));
  ASSERT_EQ(count, 2);
  EXPECT_EQ(table[1], prefix() + "NODIR\\*.QMV");
  EXPECT_EQ(table[2], "NOFILE.TXT");

  count = 0;
  EXPECT_FALSE(ExpandPatterns(count, table));
  EXPECT_EQ(count, 0);
}

TEST_F(ExpandTest, StopsAt256Names) {
  for (int i = 0; i < 260; ++i) touch("F" + std::to_string(i) + ".DAT");
  // One extra element, since entry 0 holds no name.
  StringTable table(kMaxExpandedNames + 1);
  table[1] = prefix() + "*.DAT";
  int count = 1;
  EXPECT_TRUE(ExpandPatterns(count, table));
  EXPECT_EQ(count, 256);
  // Repeated or blank entries would shrink this set below 256. Which files are left out depends on
  // listing order, so only the common prefix is checked.
  std::set<std::string> distinct(table.begin() + 1, table.end());
  EXPECT_EQ(distinct.size(), 256u);
  for (const std::string& name : distinct) EXPECT_EQ(name.rfind(prefix() + "F", 0), 0u) << name;
}

TEST_F(ExpandTest, ResultsBeyondTheCallersTableAreFatal) {
  touch("A.X");
  touch("B.X");
  // Two files match, but the second would need entry 2, past the end.
  StringTable table(2); // room for one result only
  table[1] = prefix() + "*.X";
  int count = 1;
  EXPECT_THROW(ExpandPatterns(count, table), FatalError);
}

TEST(Sjis, ConvertsLiteralsExactlyAndRefusesTheUnconvertible) {
  EXPECT_EQ(sjis("ZELK.CFG のチェック"), "ZELK.CFG \x82\xCC\x83\x60\x83\x46\x83\x62\x83\x4E");
  EXPECT_EQ(sjis("ｺﾝﾊﾞｰﾄ?"), "\xBA\xDD\xCA\xDE\xB0\xC4?");
  // U+FF5E and U+FF0D take the Windows code page mapping here.
  EXPECT_EQ(sjis("～－"), "\x81\x60\x81\x7C");
  EXPECT_THROW(sjis("\xF0\x9F\x98\x80"), FatalError); // an emoji has no Shift-JIS form
  EXPECT_THROW(sjis("\xC3"), FatalError);             // broken UTF-8
}

} // namespace
} // namespace zelk
