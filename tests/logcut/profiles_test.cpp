// Member profiles: profile files and the handles of their headers.
#include "test_records_fixture.h"

using namespace zelk;
using namespace zelk::logcut;
using namespace records_test;

namespace {

// The ID table as records: (record number, handle) pairs, everything else blank.
std::string table(long count, std::initializer_list<std::pair<long, std::string>> handles) {
  // Record n occupies 18 bytes from offset (n - 1) * 18, so in a table of 13 records the last one
  // starts at byte 216 of 234.
  std::string t(static_cast<size_t>(count) * 18, ' ');
  // The handle is padded to the full 18 bytes because a replacement of another length would shift
  // every record behind it.
  for (const auto& [n, h] : handles) t.replace(static_cast<size_t>(n - 1) * 18, 18, padded(SJ(h), 18));
  return t;
}

using ProfileTest = DbFixture;

TEST_F(ProfileTest, TwoProfilesOneAfterTheOther) {
  // The second header ends the first profile, and the handler goes on with it in the same call.
  // The blank line before that header still belongs to the first file.
  CutResult r = cut(CutProfiles,
                    logOf({"== Profile  ABC00012 たろう ]]", "趣味 : 釣り", "", "== Profile  sysop じろう ]]",
                           "管理人です", "誰のプロフィールを見ますか", "after"}));
  EXPECT_TRUE(r.more);
  EXPECT_EQ(r.line, "誰のプロフィールを見ますか");
  EXPECT_EQ(readFile("DB/PROF/ABC00012.PRF"), textOf({"== Profile  ABC00012 たろう ]]", "趣味 : 釣り", ""}));
  EXPECT_EQ(readFile("DB/PROF/sysop.PRF"), textOf({"== Profile  sysop じろう ]]", "管理人です"}));
  // The record number is the number in the ID plus one, so ABC00012 lands in record 13. The sysop
  // has record 1, even though the header spells the ID in lower case and the setting is SYSOP.
  EXPECT_EQ(readFile("DB/ZELK.VID"), table(13, {{1, "じろう"}, {13, "たろう"}}));

  const std::string log = cutLogText();
  EXPECT_NE(log.find(padded(SJ("◇プロフィールを切り出しました◆ : ABC00012"), 45) + SJ("たろう") + "\r\n"),
            std::string::npos);
  EXPECT_NE(log.find(padded(SJ("◇プロフィールを切り出しました◆ : sysop"), 45) + SJ("じろう") + "\r\n"),
            std::string::npos);
}

TEST_F(ProfileTest, EndRules) {
  struct Case {
    std::string end;
    bool more;
  } cases[] = {
      {"プロフィール ID を入力", true},
      {"【ネット】メインメニュー", true},
      {"the last line", false},
  };
  for (const Case& c : cases) {
    // When the section should end before the log does, one more line follows, so the end line is
    // not also the last line of the log.
    CutResult e = cut(CutProfiles, logOf({"== Profile  ABC00002 はなこ ]]", "本文", c.end}) +
                                       (c.more ? logOf({"not part of it"}) : ""));
    EXPECT_EQ(e.more, c.more) << c.end;
    EXPECT_EQ(e.line, c.end);
    // All cases write the same ID, so a single copy of the text also shows that a new capture
    // replaces the old file. The end line stays out of the profile, even when it is merely the
    // last line of the log.
    EXPECT_EQ(readFile("DB/PROF/ABC00002.PRF"), textOf({"== Profile  ABC00002 はなこ ]]", "本文"})) << c.end;
  }
}

TEST_F(ProfileTest, MalformedHeadersHaveBoundedOutcomes) {
  cut(CutProfiles, logOf({"== Profile  ABC00007", "a",                            // no blank after the ID
                          "== Profile  ABC00008 " + std::string(30, 'h') + " ]]", // long handle
                          "== Profile  ../../x y ]]", "escaped",                  // ID leaves PROF_DIR
                          "== Profile  ABC00009 くま ]]", "b", "end"}));
  EXPECT_EQ(readFile("DB/PROF/ABC00007.PRF"), textOf({"== Profile  ABC00007", "a"}));
  EXPECT_TRUE(exists("DB/PROF/ABC00008.PRF"));
  EXPECT_EQ(readFile("DB/PROF/ABC00009.PRF"), textOf({"== Profile  ABC00009 くま ]]", "b"}));
  // ABC00007 would be record 8, which stays blank because its header yields no handle. The handle
  // of 30 letters is cut to the 18 bytes of record 9.
  EXPECT_EQ(readFile("DB/ZELK.VID"), table(10, {{9, std::string(18, 'h')}, {10, "くま"}}));
  // Seen from DB/PROF, ../../x is x in the root of the drive. The next check covers the directory
  // one level below that.
  EXPECT_FALSE(exists("x.PRF"));
  EXPECT_FALSE(exists("DB/x.PRF"));
  EXPECT_NE(cutLogText().find("../../x"), std::string::npos);
  // The three files are those of ABC00007, ABC00008 and ABC00009; the header with the path gets
  // only its mention in the cut-out log.
  EXPECT_EQ(std::distance(fs::directory_iterator(host("DB/PROF")), fs::directory_iterator()), 3);
}

} // namespace

namespace {

using ScanOrderTest = records_test::DbFixture;

// A description screen that ends early hands its last line on to the rows tested after it: a
// profile header there is cut in the same pass.
TEST_F(ScanOrderTest, LineThatEndedADescriptionStartsAProfile) {
  const std::string log =
      records_test::logOf({"ファイル名 : ABC.LZH", "1", "2", "not a download", "== Profile  ABC00003 みつ ]]",
                           "自己紹介", "誰のプロフィールを見ますか", "end"});
  writeFile("LOG/S.LOG", log);
  zelk::logcut::LogReader reader;
  ASSERT_EQ(reader.open("C:\\LOG\\S.LOG"), 0);
  // True means that the log did not end inside a section: the question after the profile closes
  // it, and one more line follows.
  EXPECT_TRUE(zelk::logcut::ScanLog(run, reader, zelk::logcut::DefaultSectionTable()));
  EXPECT_EQ(readFile("DB/PROF/ABC00003.PRF"),
            records_test::textOf({"== Profile  ABC00003 みつ ]]", "自己紹介"}));
  // The description that ended early must leave no supplementary file behind.
  EXPECT_TRUE(fs::is_empty(host("DB/HOSOKU")));
}

} // namespace
