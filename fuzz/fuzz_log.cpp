// Arbitrary bytes as a captured log: the scanner and every section handler, then the sort of
// the boards that received lines and the member export, in a scratch net made once. The first
// byte picks the switches (ID_MAIL, NEWFILE, FILELIST, SORT) so that every road is reached.
#include "app/cutscreen.h"
#include "logcut/handlers.h"
#include "logcut/records_cut.h"
#include "logcut/sections.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "screen/screen.h"
#include "netdb/netdb.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using namespace zelk;

namespace {

struct Net {
  Net() {
    root = fs::temp_directory_path() / ("zelk_fuzz_log_" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
    base = root.string() + "\\";
  }
  ~Net() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  std::string base;
  platform::HeadlessConsole con{25};
  Screen scr{con};
};

Net& net() {
  static Net n;
  return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Net& n = net();
  // A fresh database for every input, so one input's files never steer the next.
  std::error_code ec;
  fs::remove_all(n.root / "DB", ec);
  fs::create_directories(n.root / "DB" / "MAIL", ec);
  fs::create_directories(n.root / "DB" / "PROF", ec);
  fs::create_directories(n.root / "DB" / "HOSOKU", ec);
  fs::create_directories(n.root / "DB" / "OUT", ec);
  {
    std::ofstream log(n.root / "A.LOG", std::ios::binary | std::ios::trunc);
    log.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  const unsigned switches = size > 0 ? data[0] : 0;
  Context ctx{n.scr};
  Settings& s = ctx.settings;
  const std::string db = n.base + "DB\\";
  s.MAKE_DIR = db;
  s.MAIL_DIR = db + "MAIL\\";
  s.PROF_DIR = db + "PROF\\";
  s.HOSOKU = db + "HOSOKU\\";
  s.LISTOUT_DIR = db + "OUT\\";
  s.SYSOPID = "ABCSYSOP";
  s.sysopIdLength = 8;
  s.GUESTID = "ABCGUEST";
  s.guestIdLength = 8;
  s.MAILCUT = 0;
  s.ID_MAIL = switches & 1;
  s.NEWFILE = (switches >> 1) & 1;
  s.FILELIST = (switches >> 2) & 1;
  s.SORT = (switches >> 3) & 1;
  ctx.tempDir = n.base;
  ctx.net.header = "ABC";
  ctx.net.logHeader = "ABC";
  ctx.net.sendTextFile = n.base + "ABC.TXT";

  app::ScreenCutObserver observer(ctx);
  logcut::RunState run{ctx, observer};
  if (run.cutLog.open(db + netdb::kCutLogFile, platform::OpenMode::Append) != 0 ||
      run.idTable.open(db + netdb::kIdTableFile, platform::OpenMode::Random, netdb::kHandleRecordLength) != 0)
    __builtin_trap(); // the scratch net must take them: anything else is no finding of the input
  run.newFileListWanted = s.NEWFILE == 1 || s.FILELIST == 1;

  logcut::LogReader log;
  if (log.open(n.base + "A.LOG") == 0) logcut::ScanLog(run, log, logcut::DefaultSectionTable());

  logcut::WriteMemberExport(run);
  (void)run.idTable.close(); // the scratch net goes with the input
  for (int board = 1; board <= 255; ++board) {
    if (!run.touchedBoards[static_cast<size_t>(board)]) continue;
    logcut::SortBoardList(run, logcut::boardListBase(ctx, board));
  }
  return 0;
}
