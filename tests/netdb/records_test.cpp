// The record types of the net database and the member-ID rules.
#include "netdb/records.h"
#include "support/drives.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelk;
using namespace zelk::netdb;

namespace {

std::string blanks(size_t n) { return std::string(n, ' '); }

// A board line as a host lists it: name in brackets, mark, number, ":", title.
const std::string kBoardLine =
    SJ(" |----[PCSOFT]") + blanks(18) + SJ("■") + "012:" + SJ("ＰＣソフト") + blanks(22) + blanks(10);

TEST(BoardRecordTest, FieldsOfACapturedLine) {
  BoardRecord r = BoardRecord::fromLine(kBoardLine);
  ASSERT_EQ(r.bytes().size(), 80u);
  EXPECT_TRUE(r.isBoardLine());
  EXPECT_FALSE(r.isGroupLine());
  EXPECT_EQ(r.name(), "PCSOFT");
  EXPECT_EQ(r.numberText(), "012");
  EXPECT_EQ(r.number(), 12);
  EXPECT_EQ(r.title(), SJ("ＰＣソフト") + blanks(22));
  EXPECT_EQ(r.label(), "012:" + SJ("ＰＣソフト") + blanks(32));
  EXPECT_EQ(r.groupColumn(), 0);
}

TEST(BoardRecordTest, MarksAndBracketsAreFoundCharacterWise) {
  // "ー" is 81 5B and "‐" 81 5D: their trail bytes are "[" and "]" and must not count.
  BoardRecord r = BoardRecord::fromLine(SJ("ー‐[ゲーム]") + SJ("□") + "  7:x");
  EXPECT_EQ(r.name(), SJ("ゲーム"));
  EXPECT_TRUE(r.isBoardLine());
  EXPECT_EQ(r.number(), 7);

  BoardRecord g = BoardRecord::fromLine(SJ("●グループ (ツール)"));
  EXPECT_TRUE(g.isGroupLine());
  EXPECT_FALSE(g.isBoardLine());
  EXPECT_EQ(g.groupColumn(), 12);
}

TEST(BoardRecordTest, NumberBeforeTheColon) {
  struct Case {
    std::string text;
    int number;
  } cases[] = {
      {"[A] 12:t", 12},    {"[A]012:t", 12}, {"[A]abc:t", 0},   {"[A] -1:t", 0},
      {"[A] no colon", 0}, {"12:t", 12},     {"[A]999:t", 999},
  };
  for (const Case& c : cases) EXPECT_EQ(BoardRecord::fromLine(c.text).number(), c.number) << c.text;
  EXPECT_EQ(BoardRecord::fromLine("]x[").name(), "");
  EXPECT_EQ(BoardRecord::fromLine("no brackets").name(), "");
  EXPECT_EQ(BoardRecord::fromLine("no colon").label(), "");
}

TEST(BoardRecordTest, BuiltRecordsAreByteExact) {
  const std::string title = SJ("新しいボード");
  EXPECT_EQ(BoardRecord::makeFileBoard("PCSOFT", "012", title).bytes(),
            " |----[PCSOFT]" + blanks(18) + SJ("■") + "012:" + title + blanks(20) + blanks(10));
  EXPECT_EQ(BoardRecord::makeMessageBoard("[CHAT]", " 34", title).bytes(),
            " |----[CHAT]" + blanks(20) + SJ("■") + " 34:" + title + blanks(20) + blanks(10));

  BoardRecord r = BoardRecord::fromLine(kBoardLine);
  r.setTitle(SJ("題"));
  EXPECT_EQ(r.bytes().substr(0, 38), kBoardLine.substr(0, 38));
  EXPECT_EQ(r.title(), SJ("題") + blanks(30));
}

// One rule names a board's files for every reader and writer: the number a board record holds
// as four digits, and board 0 for a record whose number the cutter could not read either (it
// writes those entries there).
TEST(BoardFileTest, OneNameForEveryBoardNumber) {
  struct Case {
    std::string numberText;
    const char* file;
  } cases[] = {
      {"012", "C:\\DB\\ABC0012.QMV"}, {" 12", "C:\\DB\\ABC0012.QMV"}, {"999", "C:\\DB\\ABC0999.QMV"},
      {"", "C:\\DB\\ABC0000.QMV"},    {"abc", "C:\\DB\\ABC0000.QMV"}, {" -1", "C:\\DB\\ABC0000.QMV"},
      {"+12", "C:\\DB\\ABC0000.QMV"},
  };
  for (const Case& c : cases) {
    const BoardRecord board = BoardRecord::fromLine("[A]" + c.numberText + ":t");
    EXPECT_EQ(netdb::boardFilePath("C:\\DB\\", "ABC", board.number(), netdb::kBoardListExt), c.file)
        << c.numberText;
  }
  EXPECT_EQ(netdb::boardFilePath("", "ABC", 2500, netdb::kDownloadRecordExt), "ABC2500.DWN");
  EXPECT_EQ(netdb::boardFilePath("", "ABC", 2501, ""), "ABC0000");
}

TEST(FileLineTest, FieldsAndHandledFlag) {
  const std::string line = "   3 ABCDEFGH.LZH   12345    *ABC00012 " + SJ("テスト用のファイル");
  FileLine f = FileLine::fromLine(line);
  EXPECT_TRUE(FileLine::isEntryLine(line));
  EXPECT_EQ(f.number(), 3);
  EXPECT_EQ(f.baseName(), "ABCDEFGH");
  EXPECT_EQ(f.extension(), "LZH");
  EXPECT_EQ(f.fileName(), "ABCDEFGH.LZH");
  EXPECT_EQ(f.size(), 12345);
  EXPECT_TRUE(f.handled());
  EXPECT_EQ(f.uploader(), "ABC00012");
  EXPECT_EQ(f.comment(), SJ("テスト用のファイル") + blanks(23));
  f.setHandled(false);
  EXPECT_EQ(f.bytes().substr(29, 1), " ");
  EXPECT_FALSE(FileLine::isEntryLine("   3 ABCDEFGH LZH"));
  EXPECT_FALSE(FileLine::isEntryLine("short"));
}

TEST(FileLineTest, LinesAreCutWithoutSplittingACharacter) {
  // A double-byte character at bytes 80-81 of the line does not leave its lead byte behind.
  const std::string line = blanks(79) + SJ("漢字");
  EXPECT_EQ(FileLine::fromLine(line).bytes(), blanks(80));
  // Stored records keep their bytes unchanged, even a broken character.
  const std::string stored = blanks(79) + "\x8A";
  EXPECT_EQ(FileLine::fromRecord(stored).bytes(), stored);
}

TEST(CandidateRecordTest, BoardThenLine) {
  const std::string entry = "   1 A       .TXT     100     ABC00001 c" + blanks(41);
  CandidateRecord c{BoardRecord::fromLine(kBoardLine), FileLine::fromLine(entry)};
  ASSERT_EQ(c.bytes().size(), 160u);
  CandidateRecord back = CandidateRecord::fromRecord(c.bytes());
  EXPECT_EQ(back.board.name(), "PCSOFT");
  EXPECT_EQ(back.line.bytes(), entry.substr(0, 80));
}

TEST(HandleRecordTest, CutAndTrimmed) {
  EXPECT_EQ(HandleRecord::fromHandle(SJ("たろう")).bytes(), SJ("たろう") + blanks(12));
  // 17 ASCII bytes and a double-byte character: the character does not fit and is dropped.
  EXPECT_EQ(HandleRecord::fromHandle(std::string(17, 'a') + SJ("字")).handle(), std::string(17, 'a'));
  EXPECT_EQ(HandleRecord::fromRecord(blanks(18)).handle(), "");
  EXPECT_TRUE(HandleRecord().empty());
}

class MemberIdTest : public ::testing::Test {
protected:
  std::string header = "ABC", sysop = "SYSOP", guest = "GUEST";
  MemberIds ids() const { return {header, sysop, guest}; }
};

TEST_F(MemberIdTest, RecordOfAnId) {
  struct Case {
    const char* id;
    long record;
  } cases[] = {
      {"ABC00012", 13}, {"ABC00001", 2}, {"SYSOP", 1},     {"sysop001", 1}, {"ABC0001X", 0},
      {"ABC00000", 0},  {"", 0},         {"ABC 0012", 13}, {"ABC12 34", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(idTableRecord(ids(), c.id), c.record) << c.id;
  EXPECT_TRUE(isGuestId(ids(), "guest123"));
  EXPECT_FALSE(isGuestId(ids(), "ABC00012"));
}

TEST_F(MemberIdTest, EmptySysopAndGuestIdsMatchNothing) {
  sysop.clear();
  guest.clear();
  for (const char* id : {"ABC00012", "SYSOP", "", "GUEST"}) {
    EXPECT_FALSE(isSysopId(ids(), id)) << id;
    EXPECT_FALSE(isGuestId(ids(), id)) << id;
  }
  EXPECT_EQ(idTableRecord(ids(), "ABC00012"), 13);
  EXPECT_EQ(idTableRecord(ids(), "SYSOP"), 0);
  // Without a sysop ID record 1 is member 0's, both ways.
  EXPECT_EQ(idTableRecord(ids(), "ABC00000"), 1);
  EXPECT_EQ(memberId(ids(), 1), "ABC00000");
}

TEST_F(MemberIdTest, IdOfARecord) {
  EXPECT_EQ(memberId(ids(), 1), "SYSOP");
  EXPECT_EQ(memberId(ids(), 2), "ABC00001");
  EXPECT_EQ(memberId(ids(), 13), "ABC00012");
  EXPECT_EQ(memberId(ids(), 100001), "ABC00000"); // more digits than fit: the leftmost are cut
  header = "ABCDE";
  EXPECT_EQ(memberId(ids(), 13), "ABCDE012");
  EXPECT_EQ(memberNumber(ids(), "ABCDE012"), 12);
}

TEST(SafeLogNameTest, NamesThatStayInTheirDirectory) {
  struct Case {
    std::string name;
    bool safe;
  } cases[] = {
      {"ABC", true},  {SJ("ソフト"), true}, // "ソ" ends in byte 5C, which is not a "\"
      {"", false},    {"..", false},        {"A..B", false},  {"A/B", false},     {"A\\B", false},
      {"C:X", false}, {"A\x01", false},     {"A\x7f", false}, {"ABC00012", true},
  };
  for (const Case& c : cases) EXPECT_EQ(isSafeLogName(c.name), c.safe) << U8(c.name);
}

TEST(IdTableTest, ExtendingLeavesNoGaps) {
  testsupport::ScratchDrive drive("zelk_idtable");
  testsupport::writeBytes(drive.root() / "ZELK.VID", std::string(18, 'a') + std::string(18, 'b'));
  platform::File vid;
  ASSERT_EQ(vid.open("C:\\ZELK.VID", platform::OpenMode::Random, 18), 0);
  ASSERT_EQ(writeHandle(vid, 5, "five"), 0);
  ASSERT_EQ(writeHandle(vid, 1, "one"), 0); // within the table: nothing is added
  ASSERT_EQ(vid.close(), 0);
  EXPECT_EQ(testsupport::slurp(drive.root() / "ZELK.VID"),
            "one" + blanks(15) + std::string(18, 'b') + blanks(36) + "five" + blanks(14));
}

} // namespace
