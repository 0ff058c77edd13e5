// Entry of zelkcfg: with any argument it checks ZELK.CFG; the settings menus are not part of
// this version.
#include "cfgutil/cfgutil.h"
#include "platform/console.h"
#include "platform/sjis.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "textutil/textutil.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace {

constexpr int kExitFindings = 1;   // the check found something missing
constexpr int kExitNoMenus = 2;    // started without argument
constexpr int kExitUnreadable = 4; // ZELK.CFG not found or unreadable

} // namespace

int main(int argc, char** argv) {
  (void)argv;
  if (argc < 2) {
    std::fputs("zelkcfg: the settings menus are not available in this version; "
               "\"zelkcfg check\" checks ZELK.CFG for missing keys\n",
               stderr);
    return kExitNoMenus;
  }

  std::string error;
  std::unique_ptr<zelk::platform::Console> console = zelk::platform::openConsole(error);
  if (!console) {
    std::fprintf(stderr, "zelkcfg: %s\n", error.c_str());
    return 1;
  }
  const bool interactive = console->isInteractive();
  zelk::Screen screen(*console);
  zelk::Context ctx(screen);
  try {
    zelk::DetectScreenRows(screen);
    zelk::FindConfigDir(ctx);
    zelk::CheckResult result = zelk::CheckConfiguration(ctx);
    console->flush();
    zelk::platform::restoreTerminal();
    // The full-screen terminal took the listing with it: print it again on the real one.
    if (interactive)
      for (const std::string& line : result.lines)
        std::printf("%s\n", zelk::platform::sjisToUtf8(line).c_str());
    if (result.fileMissing) return kExitUnreadable;
    return result.findings > 0 ? kExitFindings : 0;
  } catch (const std::exception& e) {
    zelk::platform::restoreTerminal();
    std::fprintf(stderr, "zelkcfg: %s\n", e.what());
    return 3;
  }
}
