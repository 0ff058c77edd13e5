// The ID table browser driven through the headless console.
#include "members/boardlist.h"
#include "members/members.h"

#include "netdb/records.h"
#include "support/files.h"
#include "support/scratch_net.h"
#include "support/fake_commands.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zelk {
namespace {

namespace fs = std::filesystem;

std::string rec18(const std::string& handle) { return handle + std::string(18 - handle.size(), ' '); }

struct IdTableTest : ::testing::Test, testsupport::ScratchNet {
  IdTableTest() : ScratchNet("zelk-idtable") {
    fs::create_directories(dir / "mail");
    fs::create_directories(dir / "prof");
    ctx.settings.MAIL_DIR = (dir / "mail").string() + "/";
    ctx.settings.PROF_DIR = (dir / "prof").string() + "/";
    ctx.settings.SYSOPID = "SYSOP";
    // A "pager" that notes which file it was given.
    std::ofstream(dir / "pg.sh") << "printf '%s\\n' \"$1\" >> '" << (dir / "paged").string() << "'\n";
    ctx.settings.PAGER = "sh '" + (dir / "pg.sh").string() + "'";
  }

  // Records 1..n: the given handles, then blanks.
  void table(const std::vector<std::string>& handles, int n = 0) {
    std::string bytes;
    for (const auto& h : handles) bytes += rec18(h);
    for (int k = static_cast<int>(handles.size()); k < n; ++k) bytes += rec18("");
    std::ofstream(dir / "ZELK.VID", std::ios::binary) << bytes;
  }
  std::string browse(const std::string& keys, IdBrowseMode mode = IdBrowseMode::SearchId) {
    con.type(keys);
    std::string id = BrowseIds(ctx, mode);
    EXPECT_EQ(con.pendingKeys(), 0u) << keys;
    return id;
  }
  std::string file(const fs::path& path) const { return testsupport::slurp(path); }
};

TEST_F(IdTableTest, ListLinesAndChosenIds) {
  table({"Sysop", "One"}, 13);
  struct Case {
    std::string header;
    int cursor;
    std::string shown, returned;
  };
  for (const Case& c : {Case{"ABC", 1, "SYSOP   ", "SYSOP"}, Case{"ABC", 2, "ABC00001", "ABC00001"},
                        Case{"ABC", 13, "ABC00012", "ABC00012"}, Case{"ABCDE", 13, "ABCDE012", "ABCDE012"}}) {
    ctx.net.header = c.header;
    ctx.cursors.idTable = c.cursor;
    EXPECT_EQ(browse("<Enter>"), c.returned) << c.header << " " << c.cursor;
    // The cursor record stands on row 12: four blanks, the marker, the ID, two blanks, the handle.
    con.type("<Esc>");
    EXPECT_EQ(BrowseIds(ctx, IdBrowseMode::SearchId), "");
    std::string handle = c.cursor == 1 ? "Sysop" : c.cursor == 2 ? "One" : "";
    EXPECT_EQ(con.rowBytes(12).substr(0, 33), "     " + c.shown + "  " + rec18(handle)) << c.shown;
  }
  EXPECT_EQ(con.rowBytes(2).substr(0, 28), SJ("検索するIDを選択してください"));
}

TEST_F(IdTableTest, JumpTakesMemberNumbersBelowTheCount) {
  table({"Sysop"}, 13);
  struct Case {
    const char* typed;
    int from, to;
  };
  for (const Case& c :
       {Case{"0", 5, 1}, Case{"12", 1, 13}, Case{"13", 4, 4}, Case{"x1", 4, 4}, Case{"", 4, 4}}) {
    ctx.cursors.idTable = c.from;
    browse(std::string("j") + c.typed + "<Enter><Esc>");
    EXPECT_EQ(ctx.cursors.idTable, c.to) << c.typed;
  }
}

TEST_F(IdTableTest, SpaceMarksAtMostSixteenAndUnmarkingKeepsTheOrder) {
  table({"Sysop"}, 20);
  std::string keys;
  for (int i = 0; i < 17; ++i) keys += " <Down>";
  browse(keys + "<Esc>", IdBrowseMode::Recipients);
  ASSERT_EQ(SelectedIdCount(ctx), 16);
  EXPECT_EQ(ctx.selectedIds[1], "SYSOP   ");
  EXPECT_EQ(ctx.selectedIds[16], "ABC00015");
  EXPECT_NE(con.rowBytes(11)[4], '*'); // record 17 was not taken

  // A new entry starts empty; unmarking the middle one of three closes the gap.
  ctx.cursors.idTable = 2;
  browse(" <Down> <Down> <Up> <Enter>", IdBrowseMode::Recipients);
  EXPECT_EQ(SelectedIdCount(ctx), 2);
  EXPECT_EQ(ctx.selectedIds[1], "ABC00001");
  EXPECT_EQ(ctx.selectedIds[2], "ABC00003");
  EXPECT_EQ(ctx.selectedIds[3], "");
  // The space bar marks nothing outside recipient mode.
  browse(" <Esc>", IdBrowseMode::SearchId);
  EXPECT_EQ(SelectedIdCount(ctx), 0);
}

TEST_F(IdTableTest, MailPartnersWithALogShowPlus) {
  table({"Sysop", "One", "Two"});
  std::ofstream(dir / "mail" / "ABC00001.ML") << "x\r\n";
  ctx.cursors.idTable = 2;
  browse("<Esc>", IdBrowseMode::MailPartner);
  EXPECT_EQ(con.rowBytes(12)[4], '+');
  EXPECT_EQ(con.rowBytes(13)[4], ' ');
  EXPECT_EQ(con.rowBytes(2).substr(0, 17), SJ("ﾒｰﾙ送受信相手のID"));
}

TEST_F(IdTableTest, HandleEditRewritesOnlyTheCursorRecord) {
  table({"Sysop", "A", "B", "C", "Old", "E"});
  const std::string before = file(dir / "ZELK.VID");
  ctx.cursors.idTable = 5;
  browse("h<Esc><Esc>");
  EXPECT_EQ(file(dir / "ZELK.VID"), before);
  // The field starts with the handle and the cursor on its first character.
  browse("hX<Enter><Esc>");
  std::string expected = before;
  expected.replace(4 * 18, 18, rec18("XOld"));
  EXPECT_EQ(file(dir / "ZELK.VID"), expected);
  // An emptied field stores blanks.
  browse("h<Del><Del><Del><Del><Enter><Esc>");
  expected.replace(4 * 18, 18, rec18(""));
  EXPECT_EQ(file(dir / "ZELK.VID"), expected);
}

TEST_F(IdTableTest, FindLooksBelowTheCursorAndKeepsItsText) {
  table({"Sysop", "alpha", "beta", "alphabet", "ALPHA"});
  ctx.cursors.idTable = 1;
  browse("falpha<Enter><Esc>");
  EXPECT_EQ(ctx.cursors.idTable, 2);
  // The kept text is offered again: RETURN alone finds the next one.
  browse("falpha<Enter>f<Enter><Esc>");
  EXPECT_EQ(ctx.cursors.idTable, 4);
  // Nothing below the cursor (the match above and the upper-case one do not count).
  browse("falpha<Enter><Esc>");
  EXPECT_EQ(ctx.cursors.idTable, 4);
}

TEST_F(IdTableTest, ProfileOpensInThePagerWhenItExists) {
  table({"Sysop", "One", "Two"});
  std::ofstream(dir / "prof" / "ABC00001.PRF") << "profile\r\n";
  std::ofstream(dir / "prof" / "SYSOP.PRF") << "profile\r\n";
  ctx.cursors.idTable = 1;
  browse("p<Down>p<Down>p<Esc>");
  EXPECT_EQ(file(dir / "paged"),
            ctx.settings.PROF_DIR + "SYSOP.PRF\n" + ctx.settings.PROF_DIR + "ABC00001.PRF\n");
}

TEST_F(IdTableTest, EmptyTableReturnsTheSysopId) {
  table({});
  EXPECT_EQ(browse("<Down><Enter>"), "SYSOP");
}

TEST_F(IdTableTest, BoardListKeysReachTheSearchByIdAndTheViewer) {
  table({"Sysop"});
  std::ofstream(dir / "ZELK.FBD", std::ios::binary) << std::string(80, ' ');
  platform::File fbd;
  ASSERT_EQ(fbd.open((dir / "ZELK.FBD").string(), platform::OpenMode::Random, 80), 0);
  test::FakeCommands commands;
  ctx.setCommands(commands);
  con.type("<F2>i_<Esc>");
  EXPECT_EQ(members::FileBoardListScreen(ctx, fbd), "__NET__");
  EXPECT_EQ(commands.count("globalSearchById"), 3);
  // The viewer opens only with ID_MAIL 1: there its partner choice takes the first ESC.
  for (int idMail : {0, 1}) {
    ctx.settings.ID_MAIL = idMail;
    con.type("<S-F5><Esc><Esc>");
    EXPECT_EQ(members::FileBoardListScreen(ctx, fbd), "__NET__");
    EXPECT_EQ(con.pendingKeys(), idMail == 1 ? 0u : 1u) << idMail;
    while (con.pendingKeys() > 0) con.readKey(); // drop what is left
  }
}

} // namespace
} // namespace zelk
