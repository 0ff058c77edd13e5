// The message-board list, board titles from message-board headers, and the net information.
#include "test_records_fixture.h"
#include "logcut/records_cut.h"
#include "platform/txn.h"

using namespace zelk;
using namespace zelk::logcut;
using namespace records_test;

namespace {

// "  Mess:" header: number in columns 8-10, name in 12-21, title in 23-54.
std::string messHeader(const std::string& num, const std::string& name, const std::string& title) {
  return "  Mess:" + num + " " + padded(name, 10) + " " + padded(title, 32) + SJ("（未読 3）");
}

using MessBoardListTest = DbFixture;

TEST_F(MessBoardListTest, ListKeepsSeventyBytesOfEachLine) {
  ctx.settings.LISTOUT_DIR = "C:\\OUT\\";
  writeFile("DB/ZELK.MBD", std::string(240, 'x'));
  // A double-byte character at bytes 70-71 does not fit into the 70 bytes.
  const std::string longLine =
      " |----[CHAT]" + blanks(20) + SJ("■") + " 01:" + std::string(31, 'T') + SJ("字") + "tail beyond";
  const std::string shortLine = " |----[NEWS]" + blanks(20) + SJ("□") + " 02:" + SJ("お知らせ") + "  ";
  CutResult r = cut(CutMessBoardList, "== MessBoard List ==\r\n No. Name\r\n" + longLine + "\r\n" +
                                          shortLine + "\r\n\r\nafter\r\n");
  EXPECT_TRUE(r.more);
  EXPECT_EQ(r.line, "");
  const std::string kept1 = longLine.substr(0, 69) + " ";
  EXPECT_EQ(readFile("DB/ZELK.MBD"), kept1 + blanks(10) + padded(shortLine, 80));
  EXPECT_EQ(readFile("OUT/ABC.BRD"),
            longLine.substr(0, 69) + "\r\n" + shortLine.substr(0, shortLine.size() - 2) + "\r\n");
  EXPECT_NE(cutLogText().find(SJ("★メッセージボードリストを切り出しました☆") + "\r\n"), std::string::npos);
  EXPECT_FALSE(run.messageBoardsChanged);
}

TEST_F(MessBoardListTest, EndOfLogKeepsTheLinesBeforeTheLast) {
  CutResult r = cut(CutMessBoardList, logOf({"== MessBoard List ==", " No.", "[A] 01:a", "[B] 02:b"}));
  EXPECT_FALSE(r.more);
  EXPECT_EQ(readFile("DB/ZELK.MBD"), padded("[A] 01:a", 80));
}

class MessBoardTitleTest : public DbFixture {
protected:
  const std::string oldTitle = SJ("雑談");
  const std::string newTitle = SJ("雑談の部屋");
  std::string lowerChat = BoardRecord::makeMessageBoard("[chat]", " 01", newTitle).bytes();
  std::string upperChat = BoardRecord::makeMessageBoard("[CHAT]", " 01", oldTitle).bytes();
  std::string news = BoardRecord::makeMessageBoard("[NEWS]", " 02", oldTitle).bytes();

  void SetUp() override {
    DbFixture::SetUp();
    writeFile("DB/ZELK.MBD", news + lowerChat + upperChat);
  }
  CutResult header(const std::string& h) { return cut(UpdateMessBoard, h + "\r\nnext\r\n"); }
};

TEST_F(MessBoardTitleTest, FirstContainingRecordWithAnotherTitleIsRewritten) {
  // The first record containing [CHAT] already has the title; the search goes on to the next.
  CutResult r = header(messHeader(" 01", "[CHAT]", newTitle));
  EXPECT_TRUE(r.more);
  EXPECT_EQ(r.line, U8(messHeader(" 01", "[CHAT]", newTitle)));
  EXPECT_EQ(readFile("DB/ZELK.MBD"),
            news + lowerChat + BoardRecord::makeMessageBoard("[CHAT]", " 01", newTitle).bytes());
  EXPECT_FALSE(run.messageBoardsChanged);

  // Every containing record up to date: nothing changes.
  const std::string now = readFile("DB/ZELK.MBD");
  header(messHeader(" 01", "[ CHAT ]", newTitle));
  EXPECT_EQ(readFile("DB/ZELK.MBD"), now);
  EXPECT_FALSE(run.messageBoardsChanged);
}

TEST_F(MessBoardTitleTest, MissingBoardRaisesTheFlag) {
  const std::string before = news + lowerChat + upperChat;
  header(messHeader("  7", "FREE", newTitle)); // not in brackets: nothing is added
  EXPECT_TRUE(run.messageBoardsChanged);
  EXPECT_EQ(readFile("DB/ZELK.MBD"), before);

  run.messageBoardsChanged = false;
  header(messHeader(" 12", "[GAME]", newTitle));
  EXPECT_TRUE(run.messageBoardsChanged);
  EXPECT_EQ(readFile("DB/ZELK.MBD"),
            before + " |----[GAME]" + blanks(20) + SJ("■") + " 12:" + padded(newTitle, 32) + blanks(10));
}

// Within a run the list is held: the host's list a section wrote, a board one header adds, or a
// title one header changes, is what the next header of that board finds.
TEST_F(MessBoardTitleTest, HeldListShowsTheRunsOwnChanges) {
  platform::Transaction t("C:\\DB\\");
  ASSERT_EQ(t.begin(), 0);
  run.txn = &t;
  cut(CutMessBoardList,
      "== MessBoard List ==\r\n No.\r\n" + news + "\r\n" + lowerChat + "\r\n" + upperChat + "\r\n\r\n");
  header(messHeader(" 12", "[GAME]", newTitle));
  header(messHeader(" 12", "[GAME]", newTitle)); // found: not added again
  header(messHeader(" 02", "[NEWS]", newTitle)); // rewritten ...
  header(messHeader(" 02", "[NEWS]", oldTitle)); // ... and back
  WriteHeld(run, run.messageBoards);
  ASSERT_EQ(t.commit(), 0);
  run.txn = nullptr;
  EXPECT_EQ(readFile("DB/ZELK.MBD"), news + lowerChat + upperChat + " |----[GAME]" + blanks(20) + SJ("■") +
                                         " 12:" + padded(newTitle, 32) + blanks(10));
}

using NetInfoTest = DbFixture;

TEST_F(NetInfoTest, WrittenUpToTheMainMenuPrompt) {
  writeFile("DB/net_info.txt", "older\r\n");
  CutResult r = cut(CutNetInfo, logOf({"== Net Information ==", "会員数 120", "", "  (以上)",
                                       "【ＡＢＣネット】メインメニュー", "after"}));
  EXPECT_TRUE(r.more);
  EXPECT_EQ(r.line, "【ＡＢＣネット】メインメニュー");
  EXPECT_EQ(readFile("DB/net_info.txt"), textOf({"== Net Information ==", "会員数 120", "", "  (以上)"}));
  EXPECT_NE(cutLogText().find(SJ("▲Net Information を切り出しました▼")), std::string::npos);

  r = cut(CutNetInfo, logOf({"== Net Info", "a line", "【ネット】サブ", "the last line"}));
  EXPECT_FALSE(r.more);
  EXPECT_EQ(readFile("DB/net_info.txt"), textOf({"== Net Info", "a line", "【ネット】サブ"}));
}

} // namespace
