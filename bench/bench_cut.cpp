// The whole cutter over a generated log in a scratch net: selection, scanning, every handler,
// the sort of the touched boards and the state file.
#include "genlog.h"
#include "app/cutscreen.h"
#include "logcut/logcut.h"
#include "logcut/sections.h"
#include "platform/headless.h"
#include "platform/namecache.h"
#include "screen/screen.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace zelk;

namespace {

// Generates one log, then cuts it repeatedly into an empty database. The log is written once and
// stays in place, while the DB directory and the text file, which hold what a pass produces, are
// deleted with the clock stopped. The first benchmark argument is the log size in KiB and the
// second goes into the ID_MAIL setting.
void cutLog(benchmark::State& state) {
  const long kib = state.range(0);
  fs::path dir =
      fs::temp_directory_path() /
      ("zelk_bench_cut_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  fs::create_directories(dir / "LOG");
  genlog::Options o;
  o.targetBytes = kib * 1024;
  const std::string log = genlog::generate(o);
  std::ofstream(dir / "LOG" / "ABC0101.LOG", std::ios::binary) << log;

  platform::NameCache names; // as main has
  platform::UseNameCache useNames(names);
  platform::HeadlessConsole con(25);
  Screen scr{con};
  Context ctx{scr};
  const std::string root = dir.string();
  Settings& s = ctx.settings;
  // These paths use backslashes while the log was written through dir / "LOG"; both spellings must
  // reach the same directory, or no log is selected and the check after the loop reports an error.
  s.LOG_DIR = root + "\\LOG\\";
  s.MAKE_DIR = root + "\\DB\\";
  s.HOSOKU = root + "\\DB\\HOSOKU\\";
  s.PROF_DIR = root + "\\DB\\PROF\\";
  s.MAIL_DIR = root + "\\DB\\MAIL\\";
  s.LISTOUT_DIR = "NONE";
  s.SYSOPID = "ABCSYSOP";
  // Must equal the length of the ID set above it, here 8 for ABCSYSOP.
  s.sysopIdLength = 8;
  s.GUESTID = "ABCGUEST";
  s.guestIdLength = 8;
  s.NEWFILE = 1;
  s.FILELIST = 1;
  s.LOGWILD = 1;
  s.ID_MAIL = static_cast<int>(state.range(1));
  ctx.net.header = "ABC";
  ctx.net.logHeader = "ABC";
  ctx.net.sendTextFile = root + "\\ABC.TXT";

  logcut::CutOptions options;
  options.batch = true;
  app::ScreenCutObserver observer(ctx);
  long logs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir / "DB"); // a fresh net: the whole log is new again
    fs::remove(dir / "ABC.TXT");
    state.ResumeTiming();
    logs += logcut::CutLogsWith(ctx, observer, logcut::DefaultCutHooks(), options).logsSelected;
  }
  // Each pass should select exactly one log, so the sum has to match the iteration count.
  if (logs != static_cast<long>(state.iterations())) state.SkipWithError("the log was not read");
  // Uses the real log size, since the generator stops only after passing its target.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(log.size()));
  fs::remove_all(dir);
}

} // namespace

BENCHMARK(cutLog)->Args({1024, 0})->Args({1024, 1})->Args({8192, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
