// Shared set-up of the start-up tests: a headless screen, a fresh context and a scratch
// directory for ZELK.CFG.
#pragma once
#include "platform/files.h"
#include "startup/startup.h"
#include "support/files.h"
#include "support/headless_context.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace zelk::test {

using testsupport::crlf;

class StartupTest : public ::testing::Test, public testsupport::HeadlessContext {
protected:
  testsupport::ScratchDir scratch{"zelk_startup"};
  const std::filesystem::path& dir = scratch.path();
  // A net without MAKE_DIR has its database, and so its lock, in the current directory:
  // each test its own, so that test processes running at once never meet there.
  testsupport::ScopedCwd inRun{dir / "run"};

  // Host directory as the prefix the program uses ("/tmp/x/").
  std::string dirPrefix(const std::filesystem::path& p) const { return p.string() + "/"; }

  void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    testsupport::writeBytes(p, bytes);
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
