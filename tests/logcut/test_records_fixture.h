// Fixture of the database handler tests: a scratch directory mapped as drive C:, a net ABC
// with its database in C:\DB\ (supplementary files in C:\DB\HOSOKU\, profiles in C:\DB\PROF\,
// text forms in C:\OUT\), a run of the cutter, and a way to feed a handler a small log.
#pragma once
#include "logcut/handlers.h"
#include "netdb/records.h"
#include "logcut/sections.h"
#include "drive_c_net.h"
#include "support/sjis_literal.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace records_test {

namespace fs = std::filesystem;

inline std::string blanks(size_t n) { return std::string(n, ' '); }

using zelk::testsupport::padded;

// UTF-8 lines as a Shift-JIS log, every line ended with CR LF.
inline std::string logOf(std::initializer_list<std::string> utf8Lines) { return SJlines(utf8Lines); }

// Text file contents: Shift-JIS lines with CR LF.
inline std::string textOf(std::initializer_list<std::string> utf8Lines) { return logOf(utf8Lines); }

struct CutResult {
  bool more;        // the handler's result: false when the log ended inside the section
  std::string line; // the current line it left (UTF-8)
};

class DbFixture : public logcut_test::DriveCNet {
protected:
  DbFixture() : DriveCNet("zelk_logcutB") {}
  zelk::logcut::RunState run{ctx, cutScreen};

  void SetUp() override {
    for (const char* d : {"DB/HOSOKU", "DB/PROF", "OUT", "LOG"}) fs::create_directories(root / d);

    auto& s = ctx.settings;
    s.SYSOPID = "SYSOP";
    s.sysopIdLength = 5;
    s.GUESTID = "GUEST";
    s.guestIdLength = 5;
    ASSERT_EQ(run.cutLog.open("C:\\DB\\ZELK_LOG.TXT", zelk::platform::OpenMode::Append), 0);
  }
  void TearDown() override { (void)run.cutLog.close(); } // a test may have closed it

  // What the run wrote to the cut-out log so far.
  std::string cutLogText() {
    EXPECT_EQ(run.cutLog.close(), 0);
    std::string text = readFile("DB/ZELK_LOG.TXT");
    EXPECT_EQ(run.cutLog.open("C:\\DB\\ZELK_LOG.TXT", zelk::platform::OpenMode::Append), 0);
    return text;
  }

  // Feeds a log to a handler as the scanner does: its first line is the section header.
  CutResult cut(zelk::logcut::SectionHandler handler, const std::string& logBytes) {
    writeFile("LOG/T.LOG", logBytes);
    zelk::logcut::LogReader log;
    EXPECT_EQ(log.open("C:\\LOG\\T.LOG"), 0);
    std::string line;
    EXPECT_TRUE(log.next(line));
    bool more = handler(run, log, line);
    return {more, U8(line)};
  }
};

} // namespace records_test
