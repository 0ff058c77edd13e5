// The global search over a group of 160 full boards (400,000 entries, 32 MB of board lists),
// for a text that no entry holds: the time is the reading and the matching. "absent" has bytes
// that no entry has; "nearMiss" has only bytes that every entry has, so that each entry's keys
// are built and searched.
#include "filelist/filelist.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "screen/screen.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace zelk;

namespace {

constexpr int kBoards = 160, kEntries = 2500;

std::string padded(std::string s, size_t n) {
  s.resize(n, ' ');
  return s;
}

std::string boardLine(int n) {
  const std::string num = std::to_string(n);
  return padded(" |----[BOARD" + num + "]", 32) + "\x81\xA1" + std::string(3 - num.size(), ' ') + num + ":" +
         padded("Board " + num, 32);
}

void globalSearch(benchmark::State& state, const std::string& text) {
  const fs::path dir =
      fs::temp_directory_path() /
      ("zelk_bench_search_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(dir);
  std::string fbd = padded("  \x81\x9B"
                           "SOFT (SOFT)",
                           80);
  for (int b = 1; b <= kBoards; ++b) {
    fbd += padded(boardLine(b), 80);
    std::string list;
    for (int e = 1; e <= kEntries; ++e) {
      const std::string num = std::to_string(e);
      list += padded(std::string(4 - num.size(), ' ') + num + " FILE" + std::to_string(e % 1000) +
                         ".LZH    12345     " + "ABC00012 an archive of board " + std::to_string(b),
                     80);
    }
    const std::string name = std::to_string(b);
    std::ofstream(dir / ("ABC" + std::string(4 - name.size(), '0') + name + ".QMV"), std::ios::binary)
        << list;
  }
  std::ofstream(dir / "ZELK.FBD", std::ios::binary) << fbd;

  platform::HeadlessConsole con(25);
  Screen scr{con};
  Context ctx{scr};
  ctx.settings.MAKE_DIR = dir.string() + "\\";
  ctx.net.header = "ABC";
  platform::File boards;
  if (boards.open(ctx.settings.MAKE_DIR + "ZELK.FBD", platform::OpenMode::Random, 80) != 0) {
    state.SkipWithError("cannot open the board list");
    return;
  }
  for (auto _ : state) {
    ctx.cursors.boardList = 1;
    con.type(text + "<Enter>");
    filelist::GlobalSearch(ctx, boards, 0);
  }
  if (fs::exists(dir / "zesearch.zek")) state.SkipWithError("the search found something");
  state.SetItemsProcessed(state.iterations() * kBoards * kEntries);
  fs::remove_all(dir);
}

} // namespace

BENCHMARK_CAPTURE(globalSearch, absent, std::string("QQQQ"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(globalSearch, nearMiss, std::string("archive of board 0"))->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
