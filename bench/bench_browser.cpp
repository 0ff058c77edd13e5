// The list screen headless: opening and drawing a board list of 2000 entries, one cursor move,
// and leaving a list with 2000 download marks (pad, record file and handled flags).
#include "browser/browser.h"
#include "entrylist/entrylist.h"
#include "filelist/filelist.h"
#include "platform/headless.h"
#include "screen/screen.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace zelk;

namespace {

// Times the list screen against a scratch database in the temp directory. Each benchmark builds
// its own Net, whose constructor writes the board list and fills in the settings, and whose
// destructor deletes the directory. The marking benchmark also restores the files before each
// iteration, outside the timed part.
constexpr int kEntries = 2000;

std::string boardList() {
  std::string out;
  for (int k = 1; k <= kEntries; ++k) {
    std::string num = std::to_string(k), size = std::to_string(1000 + k);
    // The number is right-aligned in 4 columns and the size in 8, so entry 7 starts "   7 F10007
    // .LZH    1007". The padding is computed with unsigned sizes, so kEntries must not exceed
    // 9999.
    std::string r = std::string(4 - num.size(), ' ') + num + " F" + std::to_string(10000 + k) + "  .LZH" +
                    std::string(8 - size.size(), ' ') + size + "     ABC00012 96/05/01 entry " + num;
    r.resize(80, ' ');
    out += r;
  }
  return out;
}

// Member order matters: scr is built on con and ctx on scr, and list must be filled before the
// constructor body calls resetFiles, which writes it out.
struct Net {
  fs::path dir =
      fs::temp_directory_path() /
      ("zelk_bench_browser_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  platform::HeadlessConsole con{25};
  Screen scr{con};
  Context ctx{scr};
  std::string list = boardList();

  Net() {
    fs::create_directories(dir / "pad");
    DetectScreenRows(scr);
    // Ends in a slash because listPath appends the file name directly.
    ctx.settings.MAKE_DIR = dir.string() + "/";
    ctx.settings.PAD = (dir / "pad").string();
    ctx.net.header = ctx.net.logHeader = "ABC";
    ctx.lineSpeeds[1] = "9600";
    ctx.lineSpeedCount = 1;
    ctx.currentRate = 90;
    resetFiles();
  }
  ~Net() { fs::remove_all(dir); }
  void resetFiles() {
    std::ofstream(dir / "ABC0012.QMV", std::ios::binary) << list;
    fs::remove(dir / "ABC0012.DWN");
    fs::remove(dir / "pad" / "ABC_D.PAD");
  }
  std::string listPath() const { return ctx.settings.MAKE_DIR + "ABC0012.QMV"; }
};

void openAndDraw(benchmark::State& state) {
  Net net;
  for (auto _ : state) {
    // A fresh state per iteration keeps the cost of opening in the measurement.
    entrylist::ListState ls;
    entrylist::OpenList(net.ctx, ls, net.listPath(), 80, 0);
    entrylist::ReadEntry(ls, 1);
    entrylist::RedrawList(net.ctx, ls);
    benchmark::DoNotOptimize(net.con.rowBytes(12));
  }
}
BENCHMARK(openAndDraw)->Unit(benchmark::kMicrosecond);

void cursorDownUp(benchmark::State& state) {
  Net net;
  entrylist::ListState ls;
  entrylist::OpenList(net.ctx, ls, net.listPath(), 80, 0);
  ls.cursor = 1000;
  entrylist::RedrawList(net.ctx, ls);
  entrylist::EntrySource source(net.ctx, ls);
  ListPage page(net.ctx.screen, ls.cursor, source);
  for (auto _ : state) {
    // Moving down and back up brings each iteration back to the same starting entry.
    page.moveDown();
    page.moveUp();
  }
}
BENCHMARK(cursorDownUp)->Unit(benchmark::kMicrosecond);

void leaveWithAllMarked(benchmark::State& state) {
  Net net;
  netdb::BoardRecord board = netdb::BoardRecord::makeFileBoard("TOOLS", " 12", "Tools");
  // Indexed by entry number: slot 0 stays unused and slots 1 to 2000 are set.
  std::vector<int> marks(2501, 0);
  for (auto _ : state) {
    state.PauseTiming();
    net.resetFiles();
    std::fill(marks.begin() + 1, marks.begin() + 1 + kEntries, 1);
    state.ResumeTiming();
    filelist::WriteDownloadPad(net.ctx, net.listPath(), kEntries, board,
                               net.ctx.settings.MAKE_DIR + "ABC0012.DWN", marks);
  }
  // resetFiles deletes the pad before each iteration, so this is the size from one pass, not a
  // running total.
  state.counters["pad_bytes"] = static_cast<double>(fs::file_size(net.dir / "pad" / "ABC_D.PAD"));
}
BENCHMARK(leaveWithAllMarked)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
