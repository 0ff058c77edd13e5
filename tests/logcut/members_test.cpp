// The ID table: handles from message headers and member lists, and the member list export.
#include "test_records_fixture.h"
#include "platform/txn.h"

#include <sys/stat.h>

using namespace zelk;
using namespace zelk::logcut;
using namespace records_test;

namespace {

// A message header: the sender ID in columns 53-60, the handle from column 62.
std::string mes(const std::string& id, const std::string& handleUtf8) {
  return padded("Mes: 0012 26/12/20 21:00 Re: hello", 52) + padded(id, 8) + " " + SJ(handleUtf8);
}

// Member list lines: ID in 1-8, handle in 11-28 (section 13) or 10-27 (access log).
std::string member(const std::string& id, const std::string& handleUtf8) {
  return padded(id, 10) + padded(SJ(handleUtf8), 18) + " 26/12/20";
}
std::string accessMember(const std::string& id, const std::string& handleUtf8) {
  return padded(id, 9) + padded(SJ(handleUtf8), 18) + " 21:00";
}

std::string lines(std::initializer_list<std::string> sjisLines) {
  std::string s;
  for (const std::string& l : sjisLines) s += l + "\r\n";
  return s;
}

// The ID table as records: (record number, handle) pairs, everything else blank.
std::string table(long count, std::initializer_list<std::pair<long, std::string>> handles) {
  std::string t(static_cast<size_t>(count) * 18, ' ');
  for (const auto& [n, h] : handles) t.replace(static_cast<size_t>(n - 1) * 18, 18, padded(SJ(h), 18));
  return t;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The cut-out log has `total` lines, each of the given ones (UTF-8, without line end) once.
void expectLinesOnce(const std::string& log, size_t total, std::initializer_list<const char*> utf8Lines) {
  EXPECT_EQ(occurrences(log, "\r\n"), total);
  for (const char* l : utf8Lines) EXPECT_EQ(occurrences(log, SJ(l) + "\r\n"), 1u) << l;
}

using HandleTrackingTest = DbFixture;

TEST_F(HandleTrackingTest, ChangesAreWrittenAndAnnouncedOnce) {
  CutResult r = cut(TrackHandles, lines({mes("ABC00012", "たろう"), SJ("本文です"), mes("ABC00012", "たろう"),
                                         "  Mess: 12 [GAME]     " + SJ("ゲーム"), mes("abc00012", "たろう２"),
                                         mes("GUEST001", "ゲスト"), mes("SYSOP", "管理人"),
                                         SJ("【ネット】メインメニュー"), "after"}));
  EXPECT_TRUE(r.more);
  EXPECT_EQ(r.line, "【ネット】メインメニュー");
  EXPECT_EQ(readFile("DB/ZELK.VID"), table(13, {{1, "管理人"}, {13, "たろう２"}}));

  expectLinesOnce(cutLogText(), 3,
                  {"ABC00012 [] → [たろう]", "abc00012 [たろう] → [たろう２]", "SYSOP    [] → [管理人]"});
  // The board header in between went to the message-board list.
  EXPECT_TRUE(run.messageBoardsChanged);
  EXPECT_NE(readFile("DB/ZELK.MBD").find("[GAME]"), std::string::npos);
}

TEST_F(HandleTrackingTest, EndRules) {
  struct Case {
    std::string end;
    bool more;
  } cases[] = {
      {SJ("〔ファイル〕メインへ戻る"), true},
      {SJ("重要ニュースを読みますか"), true},
      {mes("ABC00005", "最後"), false}, // the log's last line is not taken
  };
  for (const Case& c : cases) {
    fs::remove(host("DB/ZELK.VID"));
    // A header after the end is not the section's any more.
    CutResult r = cut(TrackHandles, lines({mes("ABC00002", "はなこ"), c.end}) +
                                        (c.more ? lines({mes("ABC00003", "x")}) : ""));
    EXPECT_EQ(r.more, c.more) << U8(c.end);
    EXPECT_EQ(r.line, U8(c.end));
    EXPECT_EQ(readFile("DB/ZELK.VID"), table(3, {{3, "はなこ"}})) << U8(c.end);
  }
}

// In a run the table is read once and kept in step with what every section writes into it: a
// header meets the handle a member list, a profile or an earlier header left, also past the
// end of the table as it was.
TEST_F(HandleTrackingTest, InARunEachHeaderSeesTheRunsOwnWrites) {
  writeFile("DB/ZELK.VID", table(13, {{13, "はなこ"}}));
  platform::Transaction t("C:\\DB\\");
  ASSERT_EQ(t.begin(), 0);
  run.txn = &t;
  cut(TrackHandles, lines({mes("ABC00012", "たろう"), mes("ABC00012", "たろう"), mes("ABC00030", "遠く"),
                           mes("ABC00030", "遠く"), SJ("【ネット】メインメニュー")}));
  cut(CutMemberList, lines({"ID", "--", member("ABC00012", "じろう"), "", "x"}));
  cut(TrackHandles,
      lines({mes("ABC00012", "じろう"), mes("ABC00012", "たろう"), SJ("【ネット】メインメニュー")}));
  (void)run.idTable.close();
  ASSERT_EQ(t.commit(), 0);
  run.txn = nullptr;
  EXPECT_EQ(readFile("DB/ZELK.VID"), table(31, {{13, "たろう"}, {31, "遠く"}}));
  // The fourth line is the member list's own.
  expectLinesOnce(cutLogText(), 4,
                  {"ABC00012 [はなこ] → [たろう]", "ABC00030 [] → [遠く]", "ABC00012 [じろう] → [たろう]"});
}

using MemberListTest = DbFixture;

TEST_F(MemberListTest, HandlesGoToTheirRecords) {
  ctx.settings.GUESTID = "ABC0009";
  writeFile("DB/ZELK.VID", table(2, {{1, "old"}, {2, "keep"}}));
  CutResult r = cut(CutMemberList,
                    lines({SJ("ＩＤ       ハンドル     登録日"), "-------- ------", member("SYSOP", "管理人"),
                           member("ABC00004", "よんばん"), member("ABC00099", "ゲスト"),
                           member("ABC0000X", "bad id"), "", member("ABC00005", "after")}));
  EXPECT_TRUE(r.more);
  EXPECT_EQ(r.line, "");
  // The guest is not excluded here; an ID that names no member writes nothing.
  EXPECT_EQ(readFile("DB/ZELK.VID"),
            table(100, {{1, "管理人"}, {2, "keep"}, {5, "よんばん"}, {100, "ゲスト"}}));
  EXPECT_NE(cutLogText().find(SJ("◎ユーザーリストを切り出しました◎")), std::string::npos);
}

TEST_F(MemberListTest, EmptySysopIdLeavesRecordOneAlone) {
  ctx.settings.SYSOPID.clear();
  CutResult r = cut(CutMemberList, lines({SJ("ＩＤ       ハンドル"), "--", member("ABC00001", "いち"),
                                          member("SYSOP", "管理人"), member("ABC00002", "に"),
                                          member("ABC00003", "last line")}));
  EXPECT_FALSE(r.more);
  EXPECT_EQ(readFile("DB/ZELK.VID"), table(3, {{2, "いち"}, {3, "に"}}));
}

TEST_F(MemberListTest, AccessLogListSkipsTheGuest) {
  ctx.settings.GUESTID = "ABC0009";
  CutResult r = cut(CutAccessMemberList,
                    lines({"ID       Handle   Time", "---", accessMember("abc00099", "ゲスト"),
                           accessMember("ABC00002", "ふたり"), accessMember("sysop", "管理人"), "", "x"}));
  EXPECT_TRUE(r.more);
  EXPECT_EQ(readFile("DB/ZELK.VID"), table(3, {{1, "管理人"}, {3, "ふたり"}}));
  EXPECT_EQ(cutLogText(), ""); // announced on the screen only
}

using MemberExportTest = DbFixture;

TEST_F(MemberExportTest, OneLinePerKnownHandle) {
  ctx.settings.LISTOUT_DIR = "C:\\OUT\\";
  writeFile("DB/ZELK.VID", table(1, {{1, "管理人"}}));
  WriteMemberExport(run);
  EXPECT_EQ(readFile("OUT/ABC.usr"), "SYSOP     " + SJ("管理人") + "\r\n");

  writeFile("DB/ZELK.VID", table(13, {{1, "管理人"}, {2, "ひとり"}, {13, "たろう"}}));
  WriteMemberExport(run);
  EXPECT_EQ(readFile("OUT/ABC.usr"), textOf({"SYSOP     管理人", "ABC00001  ひとり", "ABC00012  たろう"}));

  // Nothing new: the export is not written again (a rewrite would be a new file in its place).
  const auto before = zelk::testsupport::inodeOf(host("OUT/ABC.usr"));
  WriteMemberExport(run);
  EXPECT_EQ(zelk::testsupport::inodeOf(host("OUT/ABC.usr")), before);

  ctx.settings.LISTOUT_DIR = "NONE";
  fs::remove(host("OUT/ABC.usr"));
  WriteMemberExport(run);
  EXPECT_FALSE(exists("OUT/ABC.usr"));
}

} // namespace
