// Arbitrary bytes as ZELK.CFG through both loaders. A malformed file ends the program by
// ProgramExit, which is the loaders' documented way out; anything else escaping is a fault.
#include "platform/headless.h"
#include "screen/screen.h"
#include "startup/startup.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;
using namespace zelk;

namespace {

struct Dir {
  Dir() {
    root = fs::temp_directory_path() / ("zelk_fuzz_cfg_" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
  }
  ~Dir() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  platform::HeadlessConsole con{25};
  Screen scr{con};
};

Dir& dir() {
  static Dir d;
  return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Dir& d = dir();
  {
    std::ofstream cfg(d.root / "ZELK.CFG", std::ios::binary | std::ios::trunc);
    cfg.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Context ctx{d.scr};
  ctx.configDir = d.root.string() + "/";
  try {
    LoadCommonSettings(ctx);
    // The first configured net, as the net menu would offer it; else a header of our own.
    ctx.net.header = ctx.netCount >= 1 ? ctx.nets[1].header : "ABC";
    ctx.net.name = ctx.netCount >= 1 ? ctx.nets[1].name : "";
    LoadNetSettings(ctx);
  } catch (const ProgramExit&) {
  }
  return 0;
}
