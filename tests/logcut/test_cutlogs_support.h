// Shared fixture of the cutter's driver tests: a scratch directory mapped as drive C:, a net
// ABC with its database in C:\DB\ and its logs in C:\LOG\, and a headless console whose clock
// stands at 2026-12-20 12:34:56 (UTC).
#pragma once
#include "logcut/logcut.h"
#include "logcut/sections.h"
#include "drive_c_net.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace logcut_test {

namespace fs = std::filesystem;

using zelk::testsupport::crlf;

class CutFixture : public DriveCNet {
protected:
  CutFixture() : DriveCNet("zelk_logcutA") {}

  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    fs::create_directories(root / "LOG");
    fs::create_directories(root / "TEXT");

    ctx.net.logHeader = "ABC";
    ctx.net.sendTextFile = "C:\\TEXT\\ABC.TXT";
    auto& s = ctx.settings;
    s.MAIL_DIR = "C:\\DB\\MAIL\\";
    s.LOG_DIR = "C:\\LOG\\";
    s.TEXT = "C:\\TEXT\\";
    con.setDate(2026, 12, 20);
    con.setTime("12:34:56");
  }

  // Sets a file's modification time to a UTC date and time.
  void stamp(const std::string& rel, int y, unsigned mo, unsigned d, int h, int mi, int sec) const {
    using namespace std::chrono;
    const sys_seconds t = sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{sec};
    fs::last_write_time(host(rel), file_clock::from_sys(t));
  }
  void writeLog(const std::string& name, const std::string& bytes, int y, unsigned mo, unsigned d, int h,
                int mi, int sec) const {
    writeFile("LOG/" + name, bytes);
    stamp("LOG/" + name, y, mo, d, h, mi, sec);
  }
  void writeState(const std::string& stampText, long size, const std::string& name) const {
    writeFile("DB/ZELK.DAT", stampText + "\r\n " + std::to_string(size) + " \r\n" + name + "\r\n");
  }
};

} // namespace logcut_test
