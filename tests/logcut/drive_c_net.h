// The base of the cutter's fixtures: the net ABC on a scratch drive C: (database in C:\DB\,
// supplementary files in C:\DB\HOSOKU\, profiles in C:\DB\PROF\, no list exports) over a
// headless context with the program's screen form of the cutter's output, and the files of the
// drive by their path below it.
#pragma once
#include "app/cutscreen.h"
#include "support/drives.h"
#include "support/files.h"
#include "support/headless_context.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace logcut_test {

class DriveCNet : public ::testing::Test, public zelk::testsupport::HeadlessContext {
protected:
  explicit DriveCNet(const std::string& tag) : drive(tag) {
    ctx.net.header = "ABC";
    auto& s = ctx.settings;
    s.MAKE_DIR = "C:\\DB\\";
    s.HOSOKU = "C:\\DB\\HOSOKU\\";
    s.PROF_DIR = "C:\\DB\\PROF\\";
    s.LISTOUT_DIR = "NONE";
  }

  zelk::app::ScreenCutObserver cutScreen{ctx}; // the cutter's output on the headless screen
  zelk::testsupport::ScratchDrive drive;
  const std::filesystem::path& root = drive.root();

  std::filesystem::path host(const std::string& rel) const { return root / rel; }
  void writeFile(const std::string& rel, const std::string& bytes) const {
    zelk::testsupport::writeBytes(host(rel), bytes);
  }
  void appendFile(const std::string& rel, const std::string& bytes) const {
    zelk::testsupport::appendBytes(host(rel), bytes);
  }
  std::string readFile(const std::string& rel) const { return zelk::testsupport::slurp(host(rel)); }
  bool exists(const std::string& rel) const { return std::filesystem::exists(host(rel)); }
};

} // namespace logcut_test
