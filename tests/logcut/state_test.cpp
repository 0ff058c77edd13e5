/*
 * Checks the small text file that carries the cutter's progress from one run to the next: a stamp,
 * a size and a log name, one to a line. LogStateText turns a LogState into that text and
 * ReadLogState fills one from it, returning 0 once the file could be read, even if its contents
 * are damaged.
 */
#include "test_cutlogs_support.h"

using namespace zelk;
using namespace zelk::logcut;
using logcut_test::CutFixture;

namespace {

class State : public CutFixture {};

void expectState(const LogState& got, const std::string& stamp, long size, const std::string& name) {
  EXPECT_EQ(got.stamp, stamp);
  EXPECT_EQ(got.size, size);
  EXPECT_EQ(got.name, name);
}

TEST_F(State, TextRoundTrip) {
  LogState st;
  EXPECT_EQ(LogStateText(st), "1980/01/01 00:00:00\r\n 0 \r\nZELK.TMP\r\n");
  st.stamp = "2026/12/20 01:02:03";
  st.size = 123456789;
  st.name = "ABC1220.LOG";
  const std::string text = LogStateText(st);
  EXPECT_EQ(text, "2026/12/20 01:02:03\r\n 123456789 \r\nABC1220.LOG\r\n");
  writeFile("DB/ZELK.DAT", text);
  LogState back;
  // The file was written in upper case and is read in lower case, so the name must be found
  // regardless of case.
  ASSERT_EQ(ReadLogState("C:\\DB\\zelk.dat", back), 0);
  expectState(back, st.stamp, st.size, st.name);
}

TEST_F(State, ReadingToleratesOldAndDamagedFiles) {
  struct Case {
    std::string bytes;
    std::string stamp;
    long size;
    std::string name;
  };
  const Case cases[] = {
      {"2026/01/02 03:04:05\n42\nABC.LOG\n", "2026/01/02 03:04:05", 42, "ABC.LOG"},   // LF, no blanks
      {"2026/01/02 03:04:05\r\n", "2026/01/02 03:04:05", 0, "ZELK.TMP"},              // cut short
      {"2026/01/02 03:04:05\r\n x \r\nA.LOG\r\n", "2026/01/02 03:04:05", 0, "A.LOG"}, // no number
      {"", "1980/01/01 00:00:00", 0, "ZELK.TMP"},
  };
  for (const Case& c : cases) {
    writeFile("DB/ZELK.DAT", c.bytes);
    // A fresh state for each case makes a missing or unreadable field show up as its default.
    LogState st;
    ASSERT_EQ(ReadLogState("C:\\DB\\ZELK.DAT", st), 0);
    SCOPED_TRACE(c.bytes);
    expectState(st, c.stamp, c.size, c.name);
  }
}

TEST_F(State, MissingFileLeavesTheStateAlone) {
  LogState st;
  // A name other than the default would reveal a reset to ZELK.TMP.
  st.name = "KEEP.LOG";
  EXPECT_NE(ReadLogState("C:\\DB\\ZELK.DAT", st), 0);
  EXPECT_EQ(st.name, "KEEP.LOG");
}

} // namespace
