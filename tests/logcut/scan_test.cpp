#include "test_cutlogs_support.h"

#include <set>

using namespace zelk;
using namespace zelk::logcut;
using logcut_test::crlf;
using logcut_test::CutFixture;

namespace {

// What the fake handlers saw: "<entry>:<line>" per call.
std::vector<std::string> calls;

bool startsWith(std::string_view l, std::string_view p) { return l.substr(0, p.size()) == p; }

bool testA(const RunState&, std::string_view l) { return startsWith(l, "A"); }
bool testB(const RunState&, std::string_view l) { return startsWith(l, "B"); }
bool testZ(const RunState&, std::string_view l) { return startsWith(l, "B") || l == "Z"; }

// Section A runs to the first line that does not begin with "a" and leaves it current.
bool handleA(RunState&, LogReader& log, std::string& line) {
  calls.push_back("A:" + line);
  while (log.next(line)) {
    if (log.atEnd() && startsWith(line, "a")) return false; // the log ended inside the section
    if (!startsWith(line, "a")) return true;
  }
  return false;
}
bool handleB(RunState&, LogReader&, std::string& line) {
  calls.push_back("B:" + line);
  return true;
}
bool handleZ(RunState&, LogReader&, std::string& line) {
  calls.push_back("Z:" + line);
  return true;
}

class Scan : public CutFixture {
protected:
  void SetUp() override {
    CutFixture::SetUp();
    calls.clear();
  }
  // Z is tested before A, B after it.
  bool scan(const std::string& bytes) {
    writeFile("LOG/T.LOG", bytes);
    RunState run(ctx, cutScreen);
    LogReader log;
    EXPECT_EQ(log.open("C:\\LOG\\T.LOG"), 0);
    const SectionTable table{{"Z", testZ, handleZ}, {"A", testA, handleA}, {"B", testB, handleB}};
    return ScanLog(run, log, table);
  }
};

TEST_F(Scan, TestingGoesOnAfterTheHandlerOnTheLineItLeft) {
  EXPECT_TRUE(scan(crlf({"A1", "a", "B1", "x", "B2", "Z"})));
  // B1 ended section A: only the rows after A see it (Z, tested before A, does not).
  // B2 read at top level goes through every row.
  EXPECT_EQ(calls, (std::vector<std::string>{"A:A1", "B:B1", "Z:B2", "B:B2", "Z:Z"}));
}

TEST_F(Scan, AHandlerIsNotCalledTwiceForOneLine) {
  // The second header ends the first section; it is not started again on that line.
  EXPECT_TRUE(scan(crlf({"A1", "a", "A2", "a", "x"})));
  EXPECT_EQ(calls, (std::vector<std::string>{"A:A1"}));
}

TEST_F(Scan, EndOfLogInsideASectionEndsTheScan) {
  EXPECT_FALSE(scan(crlf({"x", "A1", "a", "a"})));
  EXPECT_EQ(calls, (std::vector<std::string>{"A:A1"}));
  calls.clear();
  // No line end after the last line: the same.
  EXPECT_FALSE(scan("A1\r\na\r\na"));
  EXPECT_EQ(calls, (std::vector<std::string>{"A:A1"}));
}

TEST_F(Scan, LastLineIsStillTestedAtTopLevel) {
  EXPECT_TRUE(scan("x\nB9"));
  EXPECT_EQ(calls, (std::vector<std::string>{"Z:B9", "B:B9"}));
}

TEST_F(Scan, EmptyLogYieldsNothing) {
  EXPECT_TRUE(scan(""));
  EXPECT_TRUE(calls.empty());
}

TEST_F(Scan, ReaderResumesAtAnOffset) {
  writeFile("LOG/R.LOG", "one\r\ntwo\nthree\r\n");
  LogReader log;
  ASSERT_EQ(log.open("C:\\LOG\\R.LOG", 5), 0);
  EXPECT_EQ(log.size(), 16);
  std::string line;
  ASSERT_TRUE(log.next(line));
  EXPECT_EQ(line, "two");
  EXPECT_FALSE(log.atEnd());
  ASSERT_TRUE(log.next(line));
  EXPECT_EQ(line, "three");
  EXPECT_TRUE(log.atEnd());
  EXPECT_FALSE(log.next(line));
  EXPECT_NE(log.open("C:\\LOG\\MISSING.LOG"), 0);
  EXPECT_FALSE(log.next(line));
}

// The scanner looks at a line in place before copying it: what it lets through, and what a
// handler reads after it, are the lines as the reader gives them, with control sequences
// before or inside a head and in a UTF-8 log. After each candidate one line is read on, as
// a handler does ("+" marks it).
TEST_F(Scan, CandidatesAreTheLinesThatMayStartASection) {
  const SectionTable table{{"A", testA, handleA, "A"}, {"B", testB, handleB, "BB"}};
  const StartFilter filter(table);
  struct Case {
    std::string bytes;
    std::vector<std::string> got;
  };
  const Case cases[] = {
      {crlf({"x", "A1", "B", "BB2", " A", "", "B"}), {"A1", "+B", "BB2", "+ A"}},
      {crlf({"\x1B[2JA1",
             "x\x08"
             "BB",
             "BB\x07",
             "\x1B]0;t\x07"
             "x",
             "AB\x08\x08"
             "x",
             "\x08"
             "A9"}),
       {"A1", "+BB", "BB", "+x", "A9"}},
      {"Bx\nA\x1B[m", {"A"}},
      {crlf({"Aあ", "xい", "Bう", "BBえ"}), {SJ("Aあ"), "+" + SJ("xい"), SJ("BBえ")}},
  };
  const auto candidates = [&](const StartFilter& f, const std::string& bytes) {
    writeFile("LOG/C.LOG", bytes);
    LogReader log;
    EXPECT_EQ(log.open("C:\\LOG\\C.LOG"), 0);
    std::vector<std::string> got;
    std::string line;
    while (log.nextCandidate(f, line)) {
      got.push_back(line);
      if (log.next(line)) got.push_back("+" + line);
    }
    return got;
  };
  for (const Case& c : cases) EXPECT_EQ(candidates(filter, c.bytes), c.got) << c.bytes;

  // A UTF-8 log against a Japanese head: a line that is only the head's beginning, the head
  // not at the start, a character Shift-JIS lacks before and after a head.
  const SectionTable japanese{{"J", testA, handleA, SJ("ファイル名 : ")}, {"B", testB, handleB, "BB"}};
  EXPECT_EQ(candidates(StartFilter(japanese),
                       "ファイル名 : A.LZH\nファイル\nファイル名\nxファイル名 : \n😀BB\nBB😀\n"),
            (std::vector<std::string>{SJ("ファイル名 : A.LZH"), "+" + SJ("ファイル"), "BB?"}));
}

// Which of the fourteen section starts a line matches, with mail cut-out on or off.
TEST_F(Scan, SectionStartsOfTheDefaultTable) {
  struct Case {
    std::string line;
    int mailcut;
    std::set<size_t> rows;
  };
  const std::string blanks10(10, ' ');
  const Case cases[] = {
      {SJ("  FILE:012 [ABC     ] タイトル 検索中"), 0, {0}},
      {SJ("  FILE:012 [ABC     ] 検索中です"), 0, {}},
      {"== FileList ABC      ", 0, {1}},
      {"== FileBoard List ==", 0, {2}},
      {"== FileBoard List == ", 0, {}},
      {"== MessBoard List ==", 0, {3}},
      {"== Net Information", 0, {4}},
      {SJ("  == メール送信状況 =="), 0, {5}},
      {SJ("  == メール送信状況 =="), 1, {}},
      {"Mail" + blanks10 + "(001) from", 0, {6}},
      {"Mail" + blanks10 + "(001) from", 1, {}},
      {"Mail         (001)", 0, {}},
      {"MAIL to: ABC00012", 0, {7}},
      {"MAIL to: ABC00012", 2, {}},
      {SJ("ファイル名 : TOOL.LZH"), 1, {8}},
      {SJ("ファイル名: TOOL.LZH"), 0, {}},
      {"== Profile  ABC00012 ", 0, {9}},
      {"== Profile ABC00012", 0, {}},
      {"  Mess:001 [CHAT]", 0, {10}},
      {"Mes:  12 ", 0, {11}},
      {SJ("ＩＤ       ハンドル"), 0, {12}},
      {"ID       Handle    Last", 0, {13}},
      {"ID      Handle", 0, {}},
      {"", 0, {}},
  };
  const auto& starts = DefaultSectionStarts();
  ASSERT_EQ(starts.size(), 14u);
  for (const Case& c : cases) {
    ctx.settings.MAILCUT = c.mailcut;
    RunState run(ctx, cutScreen);
    std::set<size_t> matched;
    for (size_t i = 0; i < starts.size(); ++i)
      if (starts[i].test(run, c.line)) {
        matched.insert(i);
        // The scanner passes over lines that do not begin with a row's prefix.
        ASSERT_FALSE(starts[i].prefix.empty()) << starts[i].name;
        EXPECT_EQ(c.line.substr(0, starts[i].prefix.size()), starts[i].prefix) << starts[i].name;
      }
    EXPECT_EQ(matched, c.rows) << U8(c.line) << " MAILCUT=" << c.mailcut;
  }
}

} // namespace
