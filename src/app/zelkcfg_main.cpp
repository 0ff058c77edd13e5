// Entry of zelkcfg: --help and --version answer at once; any other argument checks ZELK.CFG;
// without one it shows the settings menus, which need a terminal.
#include "cfgutil/cfgutil.h"
#include "platform/bridge.h"
#include "platform/console.h"
#include "platform/sjis.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "textutil/textutil.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace {

constexpr int kExitFindings = 1;   // the check found something missing
constexpr int kExitNoTerminal = 2; // the menus were asked for without a (usable) terminal
constexpr int kExitUnreadable = 4; // ZELK.CFG not found or unreadable

const char* const kUsage =
    "使い方: zelkcfg           設定メニュー (端末が必要です)\n"
    "        zelkcfg check     ZELK.CFG に足りないキーを調べる (引数は何でもよい)\n"
    "        zelkcfg --help | --version\n"
    "環境変数: PATH, ZELK (ZELK.CFG の場所), ZELK_DRIVES (例 C=/home/me/dos/c;D=/mnt/d)\n";

void printHost(std::FILE* out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    std::fprintf(out, "%s\n", zelk::platform::sjisForTerminal(line).c_str());
}

int runMenus(zelk::platform::Console& console) {
  if (!console.isInteractive()) {
    std::fputs(zelk::platform::utf8ForTerminal(
                   "zelkcfg: 設定メニューには端末が必要です（標準入出力が端末ではありません）。"
                   "ZELK.CFG に足りないキーは \"zelkcfg check\" で調べられます\n")
                   .c_str(),
               stderr);
    return kExitNoTerminal;
  }
  zelk::Screen screen(console);
  zelk::Context ctx(screen);
  try {
    zelk::DetectScreenRows(screen);
    zelk::FindConfigDir(ctx);
    zelk::RunConfigMenus(ctx);
    console.flush();
    zelk::platform::restoreTerminal();
    return 0;
  } catch (const zelk::ProgramExit& e) {
    console.flush();
    zelk::platform::restoreTerminal();
    // The full-screen terminal took the message with it: say it again on the real one.
    printHost(e.status == 0 ? stdout : stderr, e.messages);
    return e.status;
  } catch (const std::exception& e) {
    zelk::platform::restoreTerminal();
    std::fprintf(stderr, "zelkcfg: %s\n", zelk::platform::utf8ForTerminal(e.what()).c_str());
    return zelk::kExitFatal;
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::fputs(zelk::platform::utf8ForTerminal(kUsage).c_str(), stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("zelkcfg %s\n", zelk::kVersion);
    return 0;
  }
  std::string error;
  // The check prints lines that must stay in the terminal: it never takes the full screen.
  std::unique_ptr<zelk::platform::Console> console =
      zelk::platform::openConsole(error, /*plainOnly=*/argc >= 2);
  if (!console) { // a terminal too small, or one that cannot address the cursor
    std::fprintf(stderr, "zelkcfg: %s\n", zelk::platform::utf8ForTerminal(error).c_str());
    return kExitNoTerminal;
  }
  if (argc < 2) return runMenus(*console);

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
    if (interactive) printHost(stdout, result.lines);
    if (result.fileMissing) return kExitUnreadable;
    return result.findings > 0 ? kExitFindings : 0;
  } catch (const std::exception& e) {
    zelk::platform::restoreTerminal();
    std::fprintf(stderr, "zelkcfg: %s\n", zelk::platform::utf8ForTerminal(e.what()).c_str());
    return zelk::kExitFatal;
  }
}
