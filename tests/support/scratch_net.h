// A headless context on the net ABC whose database directory (MAKE_DIR) is a fresh scratch
// directory. A fixture derives from it and adds the settings its case needs.
#pragma once
#include "support/files.h"
#include "support/headless_context.h"

#include <filesystem>
#include <string>

namespace zelk::testsupport {

struct ScratchNet : HeadlessContext {
  ScratchDir scratch;
  const std::filesystem::path& dir = scratch.path();

  explicit ScratchNet(const std::string& tag = "zelk-net") : scratch(tag) {
    ctx.settings.MAKE_DIR = scratch.prefix();
    ctx.net.header = ctx.net.logHeader = "ABC";
  }
};

} // namespace zelk::testsupport
