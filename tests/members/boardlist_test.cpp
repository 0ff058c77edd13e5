// The file-board list screen driven through the headless console.
#include "members/boardlist.h"

#include "netdb/records.h"
#include "support/files.h"
#include "support/scratch_net.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zelk {
namespace {

namespace fs = std::filesystem;
using netdb::BoardRecord;

struct BoardListTest : ::testing::Test, testsupport::ScratchNet {
  BoardListTest() : ScratchNet("zelk-boardlist") {
    ctx.settings.PAD = dir.string();
    ctx.net.sendTextFile = (dir / "ABC.TXT").string();
    // An "editor" that notes which file it was given.
    std::ofstream(dir / "ed.sh") << "printf '%s\\n' \"$1\" >> '" << (dir / "edited").string() << "'\n";
    ctx.settings.EDITOR = "sh '" + (dir / "ed.sh").string() + "'";
    std::string fbd = BoardRecord::fromLine(SJ(" ● (ソフト)")).bytes() +
                      BoardRecord::makeFileBoard("TOOLS", " 12", "Tools").bytes() +
                      BoardRecord::fromLine(SJ(" |----[HIDDEN]      -□ 013:glued")).bytes() +
                      BoardRecord::fromLine(SJ(" |----[EMPTY ]     □ 014:no list")).bytes();
    std::ofstream(dir / "ZELK.FBD", std::ios::binary) << fbd;
    std::ofstream(dir / "ABC0012.QMV", std::ios::binary) << std::string(80, ' ');
    std::ofstream(dir / "ABC0013.QMV", std::ios::binary) << std::string(80, ' ');
    EXPECT_EQ(fbdFile.open((dir / "ZELK.FBD").string(), platform::OpenMode::Random, 80), 0);
  }

  std::string run(const std::string& keys) {
    con.type(keys);
    return members::FileBoardListScreen(ctx, fbdFile);
  }
  std::string file(const std::string& name) const { return testsupport::slurp(dir / name); }

  platform::File fbdFile;
};

TEST_F(BoardListTest, EnterOpensOnlyBoardsWithAList) {
  // 1 is a group line; 2 a board with its list file; 3 has a list file but its "□" follows no
  // blank; 4 has no list file. Only 2 opens.
  EXPECT_EQ(run("<Down><Enter>"), (dir / "ABC0012.QMV").string());
  EXPECT_EQ(ctx.cursors.boardList, 2);
  ctx.cursors.boardList = 1;
  EXPECT_EQ(run("<Enter><Down><Down><Enter><Down><Enter><Esc>"), "__NET__");
  EXPECT_EQ(ctx.cursors.boardList, 4);
}

TEST_F(BoardListTest, LeaveKeysAskForAnotherNet) {
  for (const char* keys : {"<Esc>", "<BS>", "<F10>"}) EXPECT_EQ(run(keys), "__NET__") << keys;
}

TEST_F(BoardListTest, MemoAndHandleQueueOneLineEach) {
  run("mhello<Enter><S-F4>" + std::string("Neo<Enter>") + "m<Esc><Esc>");
  EXPECT_EQ(file("ABC.TXT"), "UM;Y;hello\r\nUN;Y;Neo\r\n");
}

// A queued memo or handle says on the status row where it went; one that cannot be queued
// (the send-text file's directory is missing) says so, naming the file, the reason and the
// line, until a key is pressed.
TEST_F(BoardListTest, MemoAndHandleSayWhereTheyWentOrWhyNot) {
  con.setIdleAllowance(0); // stop right after the key's action
  for (const char* keys : {"mhello<Enter>", "<S-F4>Neo<Enter>"}) {
    ctx.net.sendTextFile = (dir / "ABC.TXT").string();
    EXPECT_THROW(run(keys), platform::KeyScriptExhausted);
    const std::string status = con.rowText(scr.StatusRow);
    EXPECT_NE(status.find("送信テキストに入れました"), std::string::npos) << keys << ": " << status;
    EXPECT_NE(status.find("ABC.TXT"), std::string::npos) << keys << ": " << status;

    ctx.net.sendTextFile = (dir / "text" / "ABC.TXT").string();
    EXPECT_THROW(run(keys), platform::KeyScriptExhausted);
    std::string shown = con.dump();
    std::erase(shown, '\n');
    for (const char* part :
         {"text/ABC.TXT", "ディレクトリがありません", keys[0] == 'm' ? "UM;Y;hello" : "UN;Y;Neo"})
      EXPECT_NE(shown.find(part), std::string::npos) << keys << ": " << part << " in " << shown;
  }
  EXPECT_FALSE(fs::exists(dir / "text"));
}

TEST_F(BoardListTest, XEditsTheDownloadPadAndShiftXTheUploadPad) {
  run("x<S>X<Esc>");
  std::string edited = file("edited");
  EXPECT_NE(edited.find("ABC_D.PAD"), std::string::npos);
  EXPECT_NE(edited.find("ABC_U.PAD"), std::string::npos);
  EXPECT_LT(edited.find("ABC_D.PAD"), edited.find("ABC_U.PAD"));
}

TEST_F(BoardListTest, KeyBarFollowsShift) {
  // The bar is drawn on each pass before its key is handled: stop right after a shifted key.
  con.setIdleAllowance(0);
  EXPECT_THROW(run("<S>a"), platform::KeyScriptExhausted);
  EXPECT_EQ(con.rowBytes(24).substr(70, 6), "CON.UP");
  EXPECT_THROW(run("a"), platform::KeyScriptExhausted);
  EXPECT_EQ(con.rowBytes(24).substr(70, 6), SJ("NET選 "));
}

} // namespace
} // namespace zelk
