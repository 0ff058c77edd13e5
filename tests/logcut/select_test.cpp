/*
 * Checks how the cutter chooses the logs to read, and the date and time conversions that deal with
 * such stamps. The selection tests give log files exact modification times, pass a stored stamp,
 * name and size to SelectLogs through run(), and examine the paths and newest values it returns.
 * Those newest values serve as the stored state of a following run, so several tests are about
 * what a later run would take or pass over. Future stamps are judged against the fixture's fixed
 * clock.
 */
#include "test_cutlogs_support.h"

#include <algorithm>
#include <cstdio>

using namespace zelk;
using namespace zelk::logcut;
using logcut_test::CutFixture;

namespace {

TEST(DateTimeText, DayNumbersFollowTheCalendar) {
  // S_DATE may rewrite its argument, so it needs a variable rather than a literal. Day 1 is
  // 1600/01/01, and as 1600 is a leap year of 366 days, 1601/01/01 is day 367.
  std::string a = "1600/01/01", b = "1601/01/01";
  EXPECT_EQ(S_DATE(a), 1);
  EXPECT_EQ(S_DATE(b), 367);
  // Every day from 1980 to 2040 is one more than the day before it.
  using namespace std::chrono;
  const sys_days first = sys_days{year{1980} / January / 1};
  std::string firstText = "1980/01/01";
  const long base = S_DATE(firstText);
  for (sys_days d = first; d < sys_days{year{2040} / January / 1}; d += days{1}) {
    const year_month_day ymd{d};
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02u/%02u", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()));
    std::string s = text;
    // Only the distance from the first day counts here: 1980/03/01 must be 31 + 29 = 60 above the
    // base, which fails if the leap day is missed.
    ASSERT_EQ(S_DATE(s) - base, (d - first).count()) << text;
  }
}

TEST(DateTimeText, ShortAndClockDateForms) {
  struct Case {
    std::string in, normalised, sameAs;
  };
  // Two-digit years from 51 belong to the 1900s, while 50 already means 2050. A date with dashes
  // gives the same day number as one with slashes but keeps its dashes.
  const Case cases[] = {
      {"99/12/31", "1999/12/31", "1999/12/31"},
      {"51/01/01", "1951/01/01", "1951/01/01"},
      {"50/06/15", "2050/06/15", "2050/06/15"},
      {"2026-12-20", "2026-12-20", "2026/12/20"}, // the clock's separator
  };
  for (const Case& c : cases) {
    // Both texts are copied because S_DATE works in place; the check of s below relies on the call
    // having been made first.
    std::string s = c.in, other = c.sameAs;
    EXPECT_EQ(S_DATE(s), S_DATE(other)) << c.in;
    EXPECT_EQ(s, c.normalised);
  }
}

TEST(DateTimeText, SecondsOfDayAndNormalisedText) {
  struct Case {
    std::string in, normalised;
    double seconds;
  };
  // The value is hours * 3600 + minutes * 60 + seconds: 9:05 gives 32400 + 300 = 32700. The text
  // gains a leading zero and, where seconds are absent, ":00".
  const Case cases[] = {
      {"9:05", "09:05:00", 32700},
      {"12:00", "12:00:00", 43200},
      {"23:59:59", "23:59:59", 86399},
      {"7:08:09", "07:08:09", 25689},
  };
  for (const Case& c : cases) {
    std::string s = c.in;
    EXPECT_EQ(S_TIME(s), c.seconds) << c.in;
    EXPECT_EQ(s, c.normalised);
  }
}

TEST(DateTimeText, PackedWords) {
  EXPECT_EQ(DosDateText(platform::packDosDate(2026, 12, 20)), "2026/12/20");
  EXPECT_EQ(DosDateText(platform::packDosDate(1980, 1, 1)), "1980/01/01");
  // A packed date has seven bits for the years since 1980, so 1980 + 127 = 2107 is the last year
  // it can hold.
  EXPECT_EQ(DosDateText(platform::packDosDate(2107, 9, 3)), "2107/09/03");
  EXPECT_EQ(DosTimeText(platform::packDosTime(9, 5, 58)), "09:05:58");
  EXPECT_EQ(DosTimeText(platform::packDosTime(23, 59, 59)), "23:59:58"); // the word keeps seconds / 2
  EXPECT_EQ(DosTimeText(0), "00:00:00");
}

TEST(DateTimeText, ParentDir) {
  // The result keeps its trailing separator or drive colon, so a file name can be appended
  // directly. A bare pattern gives an empty string.
  EXPECT_EQ(ParentDir("C:\\LOG\\ABC*.LOG"), "C:\\LOG\\");
  EXPECT_EQ(ParentDir("C:ABC*.LOG"), "C:");
  EXPECT_EQ(ParentDir("ABC*.LOG"), "");
  EXPECT_EQ(ParentDir("/home/me/log/ABC*.LOG"), "/home/me/log/");
}

class Select : public CutFixture {
protected:
  LogSelection run(const std::string& stampText, const std::string& name = "ZELK.TMP", long size = 0,
                   FutureWarning w = FutureWarning::NoWait) {
    LogState st;
    st.stamp = stampText;
    st.name = name;
    st.size = size;
    LogSelection sel;
    SelectLogs(cutScreen, {"C:\\LOG\\ABC*.LOG"}, st, sel, w);
    return sel;
  }
  // Sorting a copy keeps the comparison independent of the order in which the logs were found.
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

TEST_F(Select, DefaultStampTakesEveryMatchingLog) {
  writeLog("ABC0101.LOG", "a\r\n", 2026, 1, 1, 8, 0, 0);
  writeLog("ABC0102.LOG", "b\r\n", 2026, 1, 2, 8, 0, 0);
  writeLog("XYZ0103.LOG", "c\r\n", 2026, 1, 3, 8, 0, 0);
  // The XYZ log is the newest of the three but does not match the pattern, so it must not affect
  // the newest values either. The size 77 belongs to none of the logs and must come back
  // unchanged.
  const LogSelection sel = run("1980/01/01 00:00:00", "ZELK.TMP", 77);
  EXPECT_EQ(sorted(sel.paths), (std::vector<std::string>{"C:\\LOG\\ABC0101.LOG", "C:\\LOG\\ABC0102.LOG"}));
  EXPECT_EQ(sel.newestDate, "2026/01/02");
  EXPECT_EQ(sel.newestTime, "08:00:00");
  EXPECT_EQ(sel.newestName, "ABC0102.LOG");
  EXPECT_EQ(sel.sizeToStore, 77);
  EXPECT_EQ(sel.deferred, 0);
}

TEST_F(Select, StampComparedToTheExactSecond) {
  // Odd seconds: a two-second rounding of the stamps would get both cases wrong.
  writeLog("ABC01.LOG", "a\r\n", 2026, 5, 1, 10, 0, 7);
  writeLog("ABC02.LOG", "b\r\n", 2026, 5, 1, 10, 0, 9);
  // Only a strictly later stamp counts, so the log of second 7 itself is left out.
  EXPECT_EQ(run("2026/05/01 10:00:07").paths, std::vector<std::string>{"C:\\LOG\\ABC02.LOG"});
  const LogSelection sel = run("2026/05/01 10:00:06");
  EXPECT_EQ(sel.paths.size(), 2u);
  EXPECT_EQ(sel.newestTime, "10:00:09");
  // Once the stored stamp equals that of the newest log, another run takes nothing.
  EXPECT_TRUE(run("2026/05/01 10:00:09").paths.empty());
}

TEST_F(Select, NothingNewerKeepsTheStoredValues) {
  writeLog("ABC01.LOG", "a\r\n", 2026, 5, 1, 10, 0, 0);
  const LogSelection sel = run("2026/06/01 00:00:00", "ABC09.LOG", 1234);
  EXPECT_TRUE(sel.paths.empty());
  // With nothing selected, the newest values are those passed in, so storing them again changes
  // nothing.
  EXPECT_EQ(sel.newestDate, "2026/06/01");
  EXPECT_EQ(sel.newestTime, "00:00:00");
  EXPECT_EQ(sel.newestName, "ABC09.LOG");
  EXPECT_EQ(sel.sizeToStore, 1234);
}

TEST_F(Select, LaterDayWinsOverLaterTimeOfDay) {
  writeLog("ABC01.LOG", "a\r\n", 2026, 5, 1, 23, 0, 0);
  // ABC01 has the latest time of day but the earlier date. Within the later date the time decides,
  // and 01:00 beats 00:30.
  writeLog("ABC02.LOG", "b\r\n", 2026, 5, 2, 1, 0, 0);
  writeLog("ABC03.LOG", "c\r\n", 2026, 5, 2, 0, 30, 0);
  const LogSelection sel = run("2026/04/01 00:00:00");
  EXPECT_EQ(sel.paths.size(), 3u);
  EXPECT_EQ(sel.newestName, "ABC02.LOG");
  EXPECT_EQ(sel.newestDate + " " + sel.newestTime, "2026/05/02 01:00:00");
}

TEST_F(Select, FutureLogsAreReadButNeverNewest) {
  writeLog("ABC01.LOG", "a\r\n", 2026, 12, 20, 9, 0, 0);
  writeLog("ABC02.LOG", "b\r\n", 2026, 12, 21, 1, 0, 0);   // tomorrow
  writeLog("ABC03.LOG", "c\r\n", 2026, 12, 20, 12, 35, 0); // later today than the clock
  // One key is queued for each of the two warnings, since this run uses WaitForKey. The clock
  // stands at 12:34:56, so ABC03 is only four seconds ahead.
  con.pushKey("x");
  con.pushKey("y");
  const LogSelection sel = run("2026/12/01 00:00:00", "ZELK.TMP", 0, FutureWarning::WaitForKey);
  EXPECT_EQ(sel.paths.size(), 3u);
  // The newest values stay at the last log that is not in the future, although all three are in
  // the paths.
  EXPECT_EQ(sel.newestName, "ABC01.LOG");
  EXPECT_EQ(sel.newestDate + " " + sel.newestTime, "2026/12/20 09:00:00");
  EXPECT_EQ(con.beeps(), 2);
  EXPECT_EQ(con.pendingKeys(), 0u); // each warning waited for its key
  const std::string screen = con.dump();
  EXPECT_NE(screen.find("未来のﾀｲﾑｽﾀﾝﾌﾟを持つﾌｧｲﾙです： ABC02.LOG"), std::string::npos) << screen;
  EXPECT_NE(screen.find("未来のﾀｲﾑｽﾀﾝﾌﾟを持つﾌｧｲﾙです： ABC03.LOG"), std::string::npos) << screen;
  EXPECT_NE(screen.find("DATﾌｧｲﾙのﾃﾞｰﾀには反映されません"), std::string::npos);
}

class SelectBound : public Select {
protected:
  static std::string name(int i) {
    char buf[16];
    // Four digits with leading zeros make the text order of the names equal to their numeric
    // order, which the path comparisons below rely on.
    std::snprintf(buf, sizeof buf, "ABC%04d.LOG", i);
    return buf;
  }
};

TEST_F(SelectBound, MoreThanTheTableHoldsAreTakenOldestFirstOverSeveralRuns) {
  // 300 logs one minute apart; logs 250..259 share one second.
  for (int i = 0; i < 300; ++i) {
    // Minute 250 is 04:10:00, so logs 250 to 259 all carry that stamp, and log 260 follows at
    // 04:20:00.
    const int minute = (i >= 250 && i < 260) ? 250 : i;
    writeLog(name(i), "x\r\n", 2026, 3, 1, minute / 60, minute % 60, 0);
  }
  const LogSelection first = run("1980/01/01 00:00:00");
  // The group of one second would straddle the bound: it waits as a whole.
  ASSERT_EQ(first.paths.size(), 250u);
  EXPECT_EQ(first.deferred, 50);
  EXPECT_EQ(first.newestName, name(249));
  for (const std::string& p : first.paths) EXPECT_LT(p, "C:\\LOG\\" + name(250));

  // The first run ends at log 249, stamped 04:09:00. Had it taken part of the 04:10:00 group, the
  // stored stamp would equal that of the remaining logs, and the strict comparison would pass over
  // them for good.
  const LogSelection second = run(first.newestDate + " " + first.newestTime, first.newestName);
  EXPECT_EQ(second.paths.size(), 50u);
  EXPECT_EQ(second.deferred, 0);
  EXPECT_EQ(second.newestName, name(299));
  for (const std::string& p : second.paths) EXPECT_GE(p, "C:\\LOG\\" + name(250));
}

} // namespace
