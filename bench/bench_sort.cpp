// Sorting one board list file: a full board (2500 entries, shuffled) and the same board captured
// sixteen times in one run.
#include "app/cutscreen.h"
#include "logcut/handlers.h"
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

// Builds a board list with its entries out of order, has SortBoardList sort the file in place, and
// checks the size of the result. Entries are 80-byte records told apart by number; names repeat,
// as 7 and 1007 both give FILE7. The capture number in the text makes repeated captures of an
// entry differ.
std::string entry(int n, int capture) {
  std::string num = std::to_string(n);
  std::string r = std::string(4 - num.size(), ' ') + num + " FILE" + std::to_string(n % 1000) +
                  ".LZH    12345     ABC00012 capture " + std::to_string(capture);
  r.resize(80, ' ');
  return r;
}

std::string shuffledList(int captures) {
  std::string out;
  for (int c = 1; c <= captures; ++c) {
    // 7919 shares no factor with 2500, so each capture holds every number from 1 to 2500 once; c
    // only shifts the start. Capture 1 begins 14, 433.
    for (int i = 0; i < 2500; ++i) out += entry(1 + (i * 7919 + c * 13) % 2500, c);
  }
  return out;
}

void sortBoard(benchmark::State& state) {
  const int captures = static_cast<int>(state.range(0));
  const int sortSetting = static_cast<int>(state.range(1));
  fs::path dir =
      fs::temp_directory_path() /
      ("zelk_bench_sort_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(dir);
  const std::string list = shuffledList(captures);
  const std::string base = (dir / "ABC0001").string();

  platform::HeadlessConsole con;
  Screen scr{con};
  Context ctx{scr};
  ctx.settings.SORT = sortSetting;
  app::ScreenCutObserver observer(ctx);
  logcut::RunState run{ctx, observer};

  for (auto _ : state) {
    state.PauseTiming();
    // Sorting replaces this file, so the shuffled list is written again before each pass, untimed.
    std::ofstream(base + ".QMV", std::ios::binary | std::ios::trunc) << list;
    state.ResumeTiming();
    logcut::SortBoardList(run, base);
  }
  // However many captures went in, one record per entry number must remain: 2500 * 80 = 200000
  // bytes.
  if (fs::file_size(base + ".QMV") != 2500u * 80) state.SkipWithError("wrong result size");
  // Counts the records read, so sixteen captures make 40000 items per pass.
  state.SetItemsProcessed(state.iterations() * 2500 * captures);
  fs::remove_all(dir);
}

} // namespace

BENCHMARK(sortBoard)->Args({1, 0})->Args({1, 1})->Args({16, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
