// Shared set-up of the start-up tests: a headless screen, a fresh context and a scratch
// directory for ZELK.CFG.
#pragma once
#include "platform/files.h"
#include "platform/headless.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <unistd.h>

namespace zelk::test {

// Lines joined with CR LF, each one ended.
inline std::string cfgLines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

class StartupTest : public ::testing::Test {
protected:
  platform::HeadlessConsole con{25};
  Screen scr{con};
  Context ctx{scr};
  std::filesystem::path dir;

  void SetUp() override {
    DetectScreenRows(scr);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("zelk_startup_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
           std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // A net without MAKE_DIR has its database, and so its lock, in the current directory:
    // each test its own, so that test processes running at once never meet there.
    startCwd = std::filesystem::current_path();
    std::filesystem::create_directories(dir / "run");
    std::filesystem::current_path(dir / "run");
  }
  void TearDown() override {
    std::filesystem::current_path(startCwd);
    std::filesystem::remove_all(dir);
  }
  std::filesystem::path startCwd;

  // Host directory as the prefix the program uses ("/tmp/x/").
  std::string dirPrefix(const std::filesystem::path& p) const { return p.string() + "/"; }

  void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Writes ZELK.CFG into the scratch directory and points the context at it.
  void writeConfig(const std::string& bytes) {
    writeFile(dir / "ZELK.CFG", bytes);
    ctx.configDir = dirPrefix(dir);
  }

  // Runs f, which must end the program; returns the exit and the screen's text.
  template <class F> ProgramExit expectExit(F f) {
    try {
      f();
    } catch (ProgramExit& e) {
      return e;
    }
    ADD_FAILURE() << "the program did not end";
    return ProgramExit{-1, {}};
  }
};

} // namespace zelk::test
