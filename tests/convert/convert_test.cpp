// The list conversions between record files and their text forms.
#include "convert/convert.h"

#include "platform/files.h"
#include "platform/headless.h"
#include "screen/screen.h"
#include "support/files.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace zelk {
namespace {

std::string blanks(size_t n) { return std::string(n, ' '); }
// The width is counted in bytes, so a Shift-JIS double-byte character takes two. The text may be
// at most 80 bytes long (18 for rec18): the subtraction is unsigned and would wrap on a longer
// one.
std::string rec80(const std::string& text) { return text + blanks(80 - text.size()); }
std::string rec18(const std::string& text) { return text + blanks(18 - text.size()); }

// Each test runs in a scratch directory of its own: ZELK.VID is always the current one's.
class ConvertTest : public ::testing::Test {
protected:
  // The order of these members matters: dir_ refers into scratch_ and cwd_ is built from dir_.
  // Destruction runs the other way, so cwd_ goes before the directory it was given.
  testsupport::ScratchDir scratch_{"zelk_convert"};
  const std::filesystem::path& dir_ = scratch_.path();
  testsupport::ScopedCwd cwd_{dir_};

  void put(const std::string& name, const std::string& bytes) { testsupport::writeBytes(dir_ / name, bytes); }
  // A file that is not there is reported but does not stop the test, since EXPECT_TRUE lets the
  // read go on.
  std::string get(const std::string& name) {
    EXPECT_TRUE(exists(name)) << name << " missing";
    return testsupport::slurp(dir_ / name);
  }
  bool exists(const std::string& name) { return std::filesystem::exists(dir_ / name); }
  // The console's rows as UTF-8, trailing blanks dropped.
  std::string row(int n) {
    std::string text = console_.rowText(n);
    // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is
    // an empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  // sysopLines lands inside the ABC section and must bring its own CRLFs. An empty string leaves a
  // section without a sysop ID.
  void writeConfig(const std::string& sysopLines) {
    put("ZELK.CFG",
        "NET_NAME_START\r\nABC\r\nNet\r\nNET_NAME_END\r\nCFG_START_ABC\r\n" + sysopLines + "CFG_END_ABC\r\n");
  }

  platform::HeadlessConsole console_{25};
  Screen screen_{console_};
  Context ctx_{screen_};
};

TEST_F(ConvertTest, RecordsToTextDropsTrailingBlanks) {
  const std::string sixty(60, 'M');
  const std::string wide = SJ("掲示板　"); // a trailing double-byte blank is data, not padding
  put("ZELK.MBD", rec80(sixty) + rec80("") + rec80(wide) + "short"); // "short" is under half a record
  put("ZELK.BRD", "old contents that must go away\r\n");

  EXPECT_EQ(ConvertList(ctx_, ".MBD", ".BRD", 0, "ZELK"), 0);
  // The blank record still makes an empty line, so line numbers keep matching record numbers,
  // while the 5-byte tail makes none.
  EXPECT_EQ(get("ZELK.BRD"), sixty + "\r\n\r\n" + wide + "\r\n");
  EXPECT_EQ(row(1), ".MBD → .BRD ｺﾝﾊﾞｰﾄを行います...");
  // Three records of 80 bytes and the 5 bytes of "short" make 245.
  EXPECT_EQ(get("ZELK.MBD").size(), 245u); // the source is left alone
}

// Each conversion ends with the file it wrote, named as the host has it.
TEST_F(ConvertTest, EachConversionNamesTheFileItWrote) {
  writeConfig("SYSOPID\r\nABC00000\r\n");
  put("a.mbd", rec80("board"));
  put("B.BRF", "list\r\n");
  put("ZELK.VID", rec18("Sysop"));
  put("abc.usr", "ABC00001  Taro\r\n");
  const struct {
    std::function<int()> convert;
    const char* written;
  } cases[] = {
      {[&] { return ConvertList(ctx_, ".MBD", ".BRD", 0, "A"); }, "A.BRD"}, // source found in any case
      {[&] { return ConvertList(ctx_, ".BRF", ".FBD", 1, "B"); }, "B.FBD"},
      {[&] { return ConvertIdTable(ctx_, 1, "ABC"); }, "ZELK.VID"},
  };
  for (const auto& c : cases) {
    // The message is expected on row 2, so each conversion has to start on an empty screen.
    ClearScreen(screen_);
    ASSERT_EQ(c.convert(), 0) << c.written;
    EXPECT_EQ(row(2), std::string("書き込みました: ") + c.written);
  }
}

TEST_F(ConvertTest, AShortLastRecordOfHalfALengthCounts) {
  // 40 bytes are exactly half of 80, the smallest tail shown to count as a record.
  put("A.QMV", rec80("one") + std::string(40, 'x'));
  EXPECT_EQ(ConvertList(ctx_, ".QMV", ".FIL", 0, "A"), 0);
  EXPECT_EQ(get("A.FIL"), "one\r\n" + std::string(40, 'x') + "\r\n");
}

TEST_F(ConvertTest, TextToRecordsReplacesTheWholeTarget) {
  const std::string longLine(100, 'L');
  const std::string kanjiAt79 = std::string(79, 'k') + SJ("漢"); // would be cut in half at byte 80
  // Also mixes line ends: the long line closes with a bare LF, the others with CRLF.
  put("ZELK.BRF", "first\r\n\r\n" + longLine + "\n" + kanjiAt79 + "\r\n");
  put("ZELK.FBD", std::string(80 * 9, 'o')); // nine old records: none may survive

  EXPECT_EQ(ConvertList(ctx_, ".BRF", ".FBD", 1, "ZELK"), 0);
  // Four lines give four records, 320 bytes in place of the old 720. The 100 L's are cut to 80.
  // The kanji would fill bytes 80 and 81, so it is dropped whole and byte 80 becomes a blank.
  EXPECT_EQ(get("ZELK.FBD"), rec80("first") + rec80("") + std::string(80, 'L') + rec80(std::string(79, 'k')));
  EXPECT_EQ(row(1), ".BRF → .FBD ｺﾝﾊﾞｰﾄを行います...");
}

TEST_F(ConvertTest, SourceAndTargetLieInTheGivenDirectory) {
  std::filesystem::create_directory(dir_ / "sub");
  put("sub/B.FIL", "entry\r\n");
  // The list name carries a host directory followed by a DOS separator, and both have to resolve
  // to the same place.
  EXPECT_EQ(ConvertList(ctx_, ".FIL", ".QMV", 1, (dir_ / "sub").string() + "\\B"), 0);
  EXPECT_EQ(get("sub/B.QMV"), rec80("entry"));
  EXPECT_FALSE(exists("B.QMV"));
}

TEST_F(ConvertTest, MissingOrEmptySourceChangesNothing) {
  struct Case {
    const char* from;
    const char* to;
    int direction;
    bool sourceExists;
  };
  const Case cases[] = {
      {".BRD", ".MBD", 1, false},
      {".BRD", ".MBD", 1, true},
      {".MBD", ".BRD", 0, false},
      {".MBD", ".BRD", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + (c.sourceExists ? " empty" : " missing"));
    // An earlier case may have left this file as its target: X.MBD holds "keep me" from the second
    // case when the third needs it absent.
    std::filesystem::remove(dir_ / (std::string("X") + c.from));
    if (c.sourceExists) put(std::string("X") + c.from, "");
    const std::string keep = c.direction == 1 ? rec80("keep me") : "keep me\r\n";
    put(std::string("X") + c.to, keep);
    console_.clear();

    EXPECT_NE(ConvertList(ctx_, c.from, c.to, c.direction, "X"), 0);
    EXPECT_NE(ctx_.lastError, 0);
    EXPECT_EQ(get(std::string("X") + c.to), keep);
    EXPECT_EQ(exists(std::string("X") + c.from), c.sourceExists); // no empty source is made
    EXPECT_NE(row(2).find(std::string("X") + c.from), std::string::npos) << row(2);
  }
}

TEST_F(ConvertTest, IdTableToMemberList) {
  writeConfig("SYSOPID\r\nabc00001 \r\n");
  // Record n belongs to member number n - 1, so the sixth record comes out as ABC00005. The three
  // blank records between give no line.
  put("ZELK.VID", rec18("Sysop") + rec18("Hanako") + rec18("") + rec18("") + rec18("") + rec18(SJ("太郎")));
  EXPECT_EQ(ConvertIdTable(ctx_, 0, "ABC"), 0);
  // The sysop ID is taken from the file unchanged, filled to column 10.
  EXPECT_EQ(get("ABC.usr"), "abc00001 " + blanks(1) + "Sysop\r\n" + "ABC00001  Hanako\r\n" + "ABC00005  " +
                                SJ("太郎") + "\r\n");
  EXPECT_EQ(row(1), ".VID → .USR ｺﾝﾊﾞｰﾄを行います");
  EXPECT_EQ(get("ZELK.VID").size(), 6u * 18);
}

TEST_F(ConvertTest, MemberIdsKeepEightCharacters) {
  writeConfig("");
  std::string table = rec18("S");
  // Appends records 2 to 13, and only the last has a handle. Record 13 is member 12, of which the
  // seven-character header leaves room for the final digit: ABCDEFG2.
  for (int i = 0; i < 12; ++i) table += rec18(i == 11 ? "Twelve" : "");
  put("ZELK.VID", table);
  EXPECT_EQ(ConvertIdTable(ctx_, 0, "ABCDEFG"), 0); // seven-character header: one digit left
  // Without a sysop ID record 1 gets the ID that the merge maps back to record 1.
  EXPECT_EQ(get("ABCDEFG.usr"), "ABCDEFG0  S\r\nABCDEFG2  Twelve\r\n");
}

TEST_F(ConvertTest, MemberListMergesIntoTheIdTable) {
  writeConfig("SYSOPID\r\nABC00000\r\n");
  put("ZELK.VID", rec18("Sysop") + rec18("One") + rec18("Two") + rec18("Three") + rec18("Four"));
  // The lines are deliberately out of order, and 12 lies beyond the five records of the table. The
  // sysop's ID goes to record 1, and the extra blanks around a handle are not part of it.
  put("ABC.USR", "ABC00012  Taro\r\n"
                 "ABC00002    " +
                     SJ("花子　") +
                     "\r\n"
                     "ABC00000  NewSysop\r\n");
  EXPECT_EQ(ConvertIdTable(ctx_, 1, "ABC"), 0);
  std::string expected =
      rec18("NewSysop") + rec18("One") + rec18(SJ("花子")) + rec18("Three") + rec18("Four");
  // Member 12 goes to record 13, so records 6 to 12 are filled with blanks. Records no line names
  // keep their handles.
  for (int n = 6; n <= 12; ++n) expected += blanks(18);
  expected += rec18("Taro");
  EXPECT_EQ(get("ZELK.VID"), expected);
  EXPECT_EQ(row(1), ".USR → .VID ﾃﾞｰﾀ追加ｺﾝﾊﾞｰﾄを行います");
}

TEST_F(ConvertTest, MergeNeverLosesHandles) {
  // No section for the net: no sysop ID, so no line may take record 1 by the prefix test.
  put("ZELK.VID", rec18("Sysop") + rec18("One") + rec18("Two"));
  put("ABC.USR", "ABC00001  \r\n"       // no handle: keeps "One"
                 "ABCxyz    Nobody\r\n" // no member number
                 "\r\n"
                 "ABC00002  " +
                     std::string(20, 'h') +
                     "\r\n"
                     "ABC00003  " +
                     std::string(17, 'k') + SJ("漢") + "\r\n");
  EXPECT_EQ(ConvertIdTable(ctx_, 1, "ABC"), 0);
  // Both long handles are cut to 18 bytes, but the kanji would straddle bytes 18 and 19 and is
  // left out whole.
  EXPECT_EQ(get("ZELK.VID"),
            rec18("Sysop") + rec18("One") + std::string(18, 'h') + rec18(std::string(17, 'k')));
  // The two are the line without a handle and the one without a number. The empty line is not
  // counted.
  EXPECT_EQ(row(2), "ＩＤかハンドルの読めない行を 2 行読み飛ばしました");
}

TEST_F(ConvertTest, MergeCreatesAMissingTableAndSkipsAMissingList) {
  writeConfig("SYSOPID\r\nABC00001\r\n");
  EXPECT_NE(ConvertIdTable(ctx_, 1, "ABC"), 0);
  EXPECT_FALSE(exists("ZELK.VID"));

  put("ABC.USR", "ABC00001  Boss\r\nABC00002  Two\r\n");
  EXPECT_EQ(ConvertIdTable(ctx_, 1, "ABC"), 0);
  // ABC00001 is the sysop's ID here, so it takes record 1 rather than the record 2 its number
  // would give. Record 2 stays blank and ABC00002 goes to record 3.
  EXPECT_EQ(get("ZELK.VID"), rec18("Boss") + rec18("") + rec18("Two"));
}

TEST_F(ConvertTest, SysopIdComesFromTheNetsOwnSection) {
  const std::string others = "SYSOPID\r\nXYZ99999\r\n" // outside any section
                             "CFG_START_XYZ\r\nSYSOPID\r\nXYZ00007\r\nCFG_END_XYZ\r\n";
  struct Case {
    std::string abc, line, warning;
  } cases[] = {
      {"cfg_start_abc\r\nsysopid\r\nABC00009\r\nCFG_END_ABC\r\n", "ABC00009  Boss\r\n", ""},
      // Unterminated: not used, as the net loader refuses it, and named.
      {"cfg_start_abc\r\nsysopid\r\nABC00009\r\n", "ABC00000  Boss\r\n",
       SJ("7 行目の CFG_START_ABC に CFG_END_ABC がありません")},
  };
  for (const Case& c : cases) {
    put("ZELK.CFG", others + c.abc);
    put("ZELK.VID", rec18("Boss"));
    EXPECT_EQ(ConvertIdTable(ctx_, 0, "ABC"), 0);
    EXPECT_EQ(get("ABC.usr"), c.line);
    // The warning has no fixed row, so the whole screen is searched. A case with an empty warning
    // passes without looking.
    EXPECT_TRUE(c.warning.empty() || console_.dump().find(U8(c.warning)) != std::string::npos)
        << console_.dump();
  }
}

TEST_F(ConvertTest, IdTableNeedsANetHeaderAndAnExistingTable) {
  EXPECT_NE(ConvertIdTable(ctx_, 0, ""), 0);
  EXPECT_NE(ConvertIdTable(ctx_, 0, "ABC"), 0); // no ZELK.VID
  EXPECT_FALSE(exists("ABC.usr"));
  // The screen is not cleared between the two calls, so the second one's message is looked for on
  // row 4, below the output of the first.
  EXPECT_NE(row(4).find("ZELK.VID"), std::string::npos) << row(4);
}

} // namespace
} // namespace zelk
