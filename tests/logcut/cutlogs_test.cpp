#include "test_cutlogs_support.h"

#include "support/fake_commands.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

#include "logcut/records_cut.h"
#include "platform/txn.h"
#include "netdb/netdb.h"
#include "startup/startup.h"

using namespace zelk;
using namespace zelk::logcut;
using logcut_test::crlf;
using logcut_test::CutFixture;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> scanned; // every line the fake scanner saw

bool always(const RunState&, std::string_view) { return true; }
bool recordLine(RunState&, LogReader&, std::string& line) {
  scanned.push_back(line);
  return true;
}
bool startsWith(std::string_view l, std::string_view p) { return l.substr(0, p.size()) == p; }
bool isCommand(const RunState&, std::string_view l) { return startsWith(l, "!"); }
// "!NEW x" adds a new-file entry, "!TOUCH n" marks board n, "!FB" / "!MB" raise the flags.
bool runCommand(RunState& run, LogReader&, std::string& line) {
  if (startsWith(line, "!NEW ") && run.newFileListReady()) {
    std::string record = line.substr(5);
    record.resize(netdb::kCandidateRecordLength, ' ');
    platform::File list;
    if (list.open(databaseFile(run.ctx, netdb::kNewFilesList), platform::OpenMode::Random,
                  netdb::kCandidateRecordLength, run.txn) == 0) {
      EXPECT_EQ(list.writeRecord(++run.newFileEntries, record), 0);
    }
  } else if (startsWith(line, "!TOUCH ")) {
    run.touchedBoards.at(std::stoul(line.substr(7))) = true;
  } else if (line == "!FB") {
    run.fileBoardsChanged = true;
  } else if (line == "!MB") {
    run.messageBoardsChanged = true;
  }
  return true;
}

class Cut : public CutFixture {
protected:
  std::vector<std::string> sorted;
  int exports = 0;
  int browserCalls = 0;
  struct Browser : zelk::test::FakeCommands {
    int* opened = nullptr;
    void showNewFiles(Context&) override { ++*opened; }
  } browser;

  void SetUp() override {
    CutFixture::SetUp();
    scanned.clear();
    browser.opened = &browserCalls;
    ctx.setCommands(browser);
  }
  CutHooks hooks() {
    CutHooks h;
    h.sections = {{"command", isCommand, runCommand}, {"every line", always, recordLine}};
    h.memberExport = [this](RunState&) { ++exports; };
    h.sortBoardList = [this](RunState&, const std::string& p) { sorted.push_back(p); };
    return h;
  }
  CutSummary cut(bool batch = false, bool again = false) {
    scanned.clear();
    CutOptions o;
    o.batch = batch;
    o.again = again;
    return CutLogsWith(ctx, cutScreen, hooks(), o);
  }
  static std::string state(const std::string& stampText, long size, const std::string& name) {
    return stampText + "\r\n " + std::to_string(size) + " \r\n" + name + "\r\n";
  }
};

TEST_F(Cut, FirstRunCreatesTheStateAndStoresTheNewestLog) {
  const std::string log1 = crlf({"one", "two"}), log2 = crlf({"three"});
  writeLog("ABC0101.LOG", log1, 2026, 1, 1, 8, 0, 0);
  writeLog("ABC0102.LOG", log2, 2026, 1, 2, 8, 0, 1);
  const CutSummary s = cut();
  EXPECT_EQ(s.logsSelected, 2);
  EXPECT_TRUE(s.stateWritten);
  std::sort(scanned.begin(), scanned.end());
  EXPECT_EQ(scanned, (std::vector<std::string>{"one", "three", "two"}));
  EXPECT_EQ(readFile("DB/ZELK.DAT"), state("2026/01/02 08:00:01", long(log2.size()), "ABC0102.LOG"));
  EXPECT_EQ(readFile("DB/ZELK.BAK"), state("1980/01/01 00:00:00", 0, "ZELK.TMP"));
  for (const char* dir : {"DB/HOSOKU", "DB/PROF", "DB/MAIL"}) EXPECT_TRUE(exists(dir)) << dir;
  // Each log's part of the cut-out log opens with four lines and the encoding it was read in.
  const std::string cutLog = readFile("DB/ZELK_LOG.TXT");
  auto header = [](const std::string& name, const std::string& size) {
    return "\r\n" + std::string(79, '-') + "\r\nC:\\LOG\\" + name + "   0 " + SJ(" → ") + " " + size +
           " \r\n\r\n" + SJ("文字コード : Shift-JIS") + "\r\n";
  };
  const std::string first = header("ABC0101.LOG", "10"), second = header("ABC0102.LOG", "7");
  EXPECT_NE(cutLog.find(first), std::string::npos) << U8(cutLog);
  EXPECT_NE(cutLog.find(second), std::string::npos) << U8(cutLog);
  EXPECT_EQ(cutLog.size(), first.size() + second.size());
}

TEST_F(Cut, GrownLogIsReadFromTheStoredSize) {
  writeLog("ABC01.LOG", crlf({"one", "two"}), 2026, 1, 1, 8, 0, 0);
  cut();
  appendFile("LOG/ABC01.LOG", crlf({"three"}));
  stamp("LOG/ABC01.LOG", 2026, 1, 1, 9, 0, 0);
  cut();
  EXPECT_EQ(scanned, std::vector<std::string>{"three"});
  EXPECT_EQ(readFile("DB/ZELK.DAT"), state("2026/01/01 09:00:00", 17, "ABC01.LOG"));
  EXPECT_EQ(readFile("DB/ZELK.BAK"), state("2026/01/01 08:00:00", 10, "ABC01.LOG"));
  EXPECT_NE(readFile("DB/ZELK_LOG.TXT").find("ABC01.LOG   10 " + SJ(" → ") + " 17 "), std::string::npos);
}

TEST_F(Cut, ResumeNeedsTheSameLogAndNoShrinking) {
  struct Case {
    const char* storedName;
    long storedSize;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"ABC01.LOG", 1000, {"one", "two"}}, // shrunk below the stored size: from the start
      {"abc01.log", 5, {"two"}},           // names compare without regard to case
      {"C01.LOG", 5, {"one", "two"}},      // a name that is only part of this one
  };
  writeLog("ABC01.LOG", crlf({"one", "two"}), 2026, 2, 1, 8, 0, 0);
  for (const Case& c : cases) {
    writeState("2026/01/01 00:00:00", c.storedSize, c.storedName);
    cut();
    EXPECT_EQ(scanned, c.expected) << c.storedName;
  }
}

TEST_F(Cut, NoNewerLogChangesNothing) {
  writeLog("ABC01.LOG", crlf({"one"}), 2026, 1, 1, 8, 0, 0);
  writeState("2026/06/01 00:00:00", 4, "ABC01.LOG");
  const std::string before = readFile("DB/ZELK.DAT");
  ctx.settings.NEWFILE = 1;
  writeFile("DB/newfiles.zek", std::string(160, 'q'));
  const CutSummary s = cut();
  EXPECT_EQ(s.logsSelected, 0);
  EXPECT_TRUE(scanned.empty());
  EXPECT_EQ(readFile("DB/ZELK.DAT"), before);
  EXPECT_FALSE(exists("DB/ZELK.BAK"));
  EXPECT_EQ(readFile("DB/newfiles.zek"), std::string(160, 'q'));
  EXPECT_FALSE(exists("DB/newfiles.bak"));
  EXPECT_EQ(browserCalls, 0);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(con.rowText(row), std::string(80, ' ')) << row;
}

// A run that finds no new log stages nothing: no write, no sync and no rename is made (each
// kind counted by a plan that would fail its first one), and the database stays as it was.
TEST_F(Cut, NoNewLogCostsNoWriteSyncOrRename) {
  writeLog("ABC01.LOG", crlf({"one"}), 2026, 1, 1, 8, 0, 0);
  ASSERT_EQ(cut().logsSelected, 1);
  auto database = [&] {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(host("DB")))
      files[e.path().string()] = e.is_regular_file() ? zelk::testsupport::slurp(e.path()) : "(dir)";
    return files;
  };
  const auto before = database();
  for (const char* kind : {"write", "sync", "rename"}) {
    SCOPED_TRACE(kind);
    auto plan = std::make_shared<platform::FaultPlan>();
    ASSERT_TRUE(plan->parse(std::string(kind) + ":1:5"));
    ctx.faults = plan;
    const CutSummary s = cut(true);
    EXPECT_FALSE(s.failed) << s.failure;
    EXPECT_EQ(s.logsSelected, 0);
    EXPECT_EQ(plan->counted(), 0);
    EXPECT_EQ(database(), before);
  }
  ctx.faults.reset();
}

TEST_F(Cut, NewFileListIsReplacedOnlyWhenEntriesWereFound) {
  struct Case {
    const char* log;
    int newfile, filelist;
    bool batch;
    std::string list;
    int browser;
  };
  const std::string old(160, 'q');
  std::string entry = "ENTRY";
  entry.resize(160, ' ');
  const Case cases[] = {
      {"!NEW ENTRY", 1, 0, false, entry, 1},
      {"!NEW ENTRY", 0, 1, true, entry, 0}, // batch: kept for the next start, no browser
      {"plain", 1, 0, false, old, 0},       // nothing found: the old list comes back
      {"!NEW ENTRY", 0, 0, false, old, 0},  // neither switch: the list is not touched
  };
  int i = 0;
  for (const Case& c : cases) {
    writeFile("DB/newfiles.zek", old);
    ++i; // a new log each time, so that none is resumed
    writeLog("ABC0" + std::to_string(i) + ".LOG", crlf({c.log}), 2026, 1, 1, 8, 0, i);
    ctx.settings.NEWFILE = c.newfile;
    ctx.settings.FILELIST = c.filelist;
    browserCalls = 0;
    cut(c.batch);
    EXPECT_EQ(readFile("DB/newfiles.zek"), c.list) << i;
    EXPECT_FALSE(exists("DB/newfiles.bak")) << i;
    EXPECT_EQ(browserCalls, c.browser) << i;
  }
}

// A run that finds no entry leaves the list, and a backup from elsewhere, as they were.
TEST_F(Cut, NewFileListUntouchedWithoutEntries) {
  ctx.settings.NEWFILE = 1;
  writeFile("DB/newfiles.zek", std::string(160, 'q'));
  writeFile("DB/newfiles.bak", std::string(160, 'b'));
  writeLog("ABC01.LOG", crlf({"plain"}), 2026, 1, 1, 8, 0, 0);
  cut();
  EXPECT_EQ(readFile("DB/newfiles.zek"), std::string(160, 'q'));
  EXPECT_EQ(readFile("DB/newfiles.bak"), std::string(160, 'b'));

  writeLog("ABC02.LOG", crlf({"!NEW ENTRY"}), 2026, 1, 1, 8, 0, 1);
  cut(true);
  EXPECT_EQ(readFile("DB/newfiles.zek").substr(0, 5), "ENTRY");
  EXPECT_FALSE(exists("DB/newfiles.bak"));
}

TEST_F(Cut, NewFileListWithoutAnOldOne) {
  ctx.settings.NEWFILE = 1;
  writeLog("ABC01.LOG", crlf({"plain"}), 2026, 1, 1, 8, 0, 0);
  cut();
  EXPECT_FALSE(exists("DB/newfiles.zek"));
  EXPECT_FALSE(exists("DB/newfiles.bak"));
}

TEST_F(Cut, ShiftOrAgainReprocessesThePreviousRun) {
  writeLog("ABC01.LOG", crlf({"one"}), 2026, 1, 1, 8, 0, 0);
  cut();
  ASSERT_EQ(scanned.size(), 1u);
  writeLog("ABC02.LOG", crlf({"two"}), 2026, 1, 2, 8, 0, 0);
  cut();
  ASSERT_EQ(scanned, std::vector<std::string>{"two"});

  con.pushKey("x", true); // SHIFT held as the run starts; the key is discarded
  ctx.settings.MAILCUT = 0;
  cut();
  EXPECT_EQ(scanned, std::vector<std::string>{"two"});
  EXPECT_EQ(con.pendingKeys(), 0u);
  EXPECT_EQ(ctx.settings.MAILCUT, 1);
  EXPECT_EQ(readFile("DB/ZELK.DAT"), state("2026/01/02 08:00:00", 5, "ABC02.LOG"));

  ctx.settings.MAILCUT = 0;
  cut(true, true); // the batch form
  EXPECT_EQ(scanned, std::vector<std::string>{"two"});
  EXPECT_EQ(ctx.settings.MAILCUT, 1);

  cut(); // without SHIFT nothing is new
  EXPECT_TRUE(scanned.empty());
}

TEST_F(Cut, AgainWithoutBackupStartsFromTheDefaults) {
  writeLog("ABC01.LOG", crlf({"one"}), 2026, 1, 1, 8, 0, 0);
  writeState("2026/06/01 00:00:00", 5, "ABC01.LOG");
  cut(true, true);
  EXPECT_EQ(scanned, std::vector<std::string>{"one"});
  EXPECT_EQ(readFile("DB/ZELK.DAT"), state("2026/01/01 08:00:00", 5, "ABC01.LOG"));
}

TEST_F(Cut, EndOfRunRequestsListsAndSortsTouchedBoards) {
  writeLog("ABC01.LOG", crlf({"!TOUCH 7", "!FB", "!TOUCH 3", "!MB", "!TOUCH 255"}), 2026, 1, 1, 8, 0, 0);
  cut();
  EXPECT_EQ(readFile("TEXT/ABC.TXT"), crlf({"f*;....", "....", "b*;....", "...."}));
  EXPECT_EQ(sorted, (std::vector<std::string>{"C:\\DB\\ABC0003", "C:\\DB\\ABC0007", "C:\\DB\\ABC0255"}));
  EXPECT_EQ(exports, 0); // LISTOUT_DIR is NONE
}

// A kanji whose trail byte is 5Ch ("ソ" is 83 5C) does not end a directory part.
TEST_F(Cut, LogNameWithATrailByteLikeABackslashIsStoredWhole) {
  writeLog("ABCソ.LOG", crlf({"one"}), 2026, 1, 1, 8, 0, 0);
  cut();
  EXPECT_EQ(readFile("DB/ZELK.DAT"), state("2026/01/01 08:00:00", 5, SJ("ABCソ.LOG")));
}

TEST_F(Cut, EndOfRunRequestsStartOnTheirOwnLine) {
  // The user's editor left the send-text file's last line without its line end.
  writeFile("TEXT/ABC.TXT", "/es");
  writeLog("ABC01.LOG", crlf({"!FB"}), 2026, 1, 1, 8, 0, 0);
  cut();
  EXPECT_EQ(readFile("TEXT/ABC.TXT"), crlf({"/es", "f*;....", "...."}));
}

TEST_F(Cut, MemberExportOnlyWhenLogsWereRead) {
  ctx.settings.LISTOUT_DIR = "C:\\OUT\\";
  cut();
  EXPECT_EQ(exports, 0);
  writeLog("ABC01.LOG", crlf({"one"}), 2026, 1, 1, 8, 0, 0);
  cut();
  EXPECT_EQ(exports, 1);
  EXPECT_FALSE(exists("TEXT/ABC.TXT")); // no board list changed
}

TEST_F(Cut, PatternFollowsLogDirAndLogwild) {
  writeLog("ABC0101.LOG", crlf({"four"}), 2026, 1, 1, 8, 0, 0);
  writeLog("ABC01234.LOG", crlf({"five"}), 2026, 1, 1, 8, 0, 0); // too long for "????"
  writeLog("NIF01.LOG", crlf({"nif"}), 2026, 1, 1, 8, 0, 0);
  struct Case {
    std::string logDir;
    int logwild;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"C:\\LOG\\", 1, {"four"}},
      {"c:\\log\\", 0, {"five", "four"}},
      {"C:\\LOG\\NIF", 0, {"nif"}}, // LOG_DIR ending in the log-file header
  };
  for (const Case& c : cases) {
    fs::remove_all(host("DB"));
    ctx.settings.LOG_DIR = c.logDir;
    ctx.settings.LOGWILD = c.logwild;
    cut();
    std::sort(scanned.begin(), scanned.end());
    EXPECT_EQ(scanned, c.expected) << c.logDir;
  }
}

TEST_F(Cut, BatchDoesNotWaitOnAFutureLog) {
  writeLog("ABC01.LOG", crlf({"soon"}), 2027, 1, 1, 8, 0, 0);
  con.setIdleAllowance(0);
  const CutSummary s = cut(true);
  EXPECT_EQ(scanned, std::vector<std::string>{"soon"});
  EXPECT_EQ(con.beeps(), 1);
  // A future log never becomes the stored one.
  EXPECT_EQ(readFile("DB/ZELK.DAT"), state("1980/01/01 00:00:00", 0, "ZELK.TMP"));
  EXPECT_TRUE(s.stateWritten);
}

TEST_F(Cut, UnusableDatabaseDirectoryIsReported) {
  ctx.settings.MAKE_DIR = "Q:\\DB\\"; // drive not mapped
  writeLog("ABC01.LOG", crlf({"one"}), 2026, 1, 1, 8, 0, 0);
  const CutSummary s = cut(true);
  // Nothing could be saved: the run is refused before a log is read.
  EXPECT_TRUE(scanned.empty());
  EXPECT_TRUE(s.failed);
  EXPECT_NE(s.failure.find("Q:"), std::string::npos) << s.failure;
}

} // namespace

namespace {

// The real section handlers behind CutLogs: a board's list captured twice ends up sorted and
// without duplicates, and the new entries reach the browser hook.
TEST_F(Cut, DefaultSectionsFillTheDatabase) {
  const std::string log = crlf({
      "== FileBoard List ==",
      "----------------------------------------------------------------------",
      SJ(" |----[PROGRAM ]                ■001:プログラム一般"),
      "",
      "== FileList  PROGRAM",
      "======================================================================",
      SJ("   2 CALC    .LZH   12044     ABC00034 96/04/05 電卓"),
      SJ("   1 ZLKDEMO .LZH   48213     ABC00012 96/04/02 デモ"),
      "--------------------------------------------------------------",
      "== FileList  PROGRAM",
      "======================================================================",
      SJ("   2 CALC    .LZH   12050     ABC00034 96/04/06 電卓 新版"),
      "--------------------------------------------------------------",
  });
  writeLog("ABC0101.LOG", log, 2026, 1, 1, 8, 0, 0);
  ctx.settings.FILELIST = 1;
  const CutSummary s = CutLogs(ctx, cutScreen);
  EXPECT_EQ(s.logsSelected, 1);
  EXPECT_EQ(s.newFileEntries, 3);
  EXPECT_EQ(browserCalls, 1);
  const std::string qmv = readFile("DB/ABC0001.QMV");
  ASSERT_EQ(qmv.size(), 160u);
  EXPECT_EQ(qmv.substr(0, 9), "   1 ZLKD");
  EXPECT_EQ(qmv.substr(80, 25), "   2 CALC    .LZH   12050"); // the one captured last
  EXPECT_NE(readFile("DB/ZELK_LOG.TXT").find(SJ("☆ファイルボードリストを切り出しました★")),
            std::string::npos);
  EXPECT_EQ(readFile("DB/newfiles.zek").size(), 3 * 160u);
  EXPECT_EQ(readFile("DB/ZELK.DAT"), state("2026/01/01 08:00:00", long(log.size()), "ABC0101.LOG"));
}

// A log that holds host screens the cutter cannot take (line ends a logger mangled, a head
// with something after it) gets one warning; a log of chatter or of screens cut gets none.
TEST_F(Cut, LogWithScreensButNoSectionIsWarnedOf) {
  const std::string warning = SJ("見出しらしい行はあるのに画面を切り出せません (行末・文字コードを確認)");
  const std::string list = "== FileBoard List ==\r------\r" + SJ(" |----[PROGRAM ]  ■001:一般") + "\r\r";
  const std::string mail = crlf({"Mail          (  1/  1) 96/05/04 21:10  from ABC00034 hanako", "text", ""});
  struct Case {
    const char* what;
    std::string log;
    bool warned;
    int mailCut = 0;
  };
  const Case cases[] = {
      {"CR alone as the line end", list + "\n", true},
      {"CR alone, chatter first", "login: abc\r" + list + "\n", true},
      {"head with a blank after it", crlf({"== FileBoard List == ", "------", ""}), true},
      {"screens in CR CR LF", "== FileBoard List ==\r\r\n------\r\r\n\r\r\n", false},
      {"chatter only", crlf({"login: abc", "10%\r20%", "bye"}), false},
      {"mail while mail is not cut", mail, false, 1},
  };
  for (const Case& c : cases) {
    fs::remove_all(root / "DB");
    ctx.settings.MAILCUT = c.mailCut;
    writeLog("ABC0101.LOG", c.log, 2026, 1, 1, 8, 0, 0);
    CutLogs(ctx, cutScreen);
    const std::string cutLog = readFile("DB/ZELK_LOG.TXT");
    size_t n = 0;
    for (size_t at = cutLog.find(warning); at != std::string::npos; at = cutLog.find(warning, at + 1)) ++n;
    EXPECT_EQ(n, c.warned ? 1u : 0u) << c.what;
    EXPECT_EQ(con.dump().find(U8(warning)) != std::string::npos, c.warned) << c.what;
  }
}

} // namespace

namespace {

// A write that fails on the full screen: the run is undone, the message waits for a key, and
// the next run (the disk has room again) cuts the same log in full.
TEST_F(Cut, FailedWriteIsShownAndUndone) {
  const std::string log = crlf({"Mail          (  1/  1) 96/05/04 21:10  from ABC00034 hanako", "hello",
                                SJ("削除しますか(Y/N)"), "== Net Information =="});
  writeLog("ABC0101.LOG", log, 2026, 1, 1, 8, 0, 0);
  writeState("1980/01/01 00:00:00", 0, "ZELK.TMP");
  const std::string stateBefore = readFile("DB/ZELK.DAT");
  auto plan = std::make_shared<platform::FaultPlan>();
  // The first write is the commit's journal write: the staged files are kept in memory until then.
  ASSERT_TRUE(plan->parse("write:1:28"));
  ctx.faults = plan;
  // The message waits for a key (a script without one runs dry there, the screen still shown).
  EXPECT_THROW(CutLogs(ctx, cutScreen), platform::KeyScriptExhausted);
  bool shown = false;
  for (int r = 1; r <= 25; ++r)
    shown |= con.rowText(r).find("書き込みに失敗したため切り出しを取り消しました") != std::string::npos;
  EXPECT_TRUE(shown);
  EXPECT_EQ(readFile("DB/ZELK.DAT"), stateBefore);
  EXPECT_FALSE(exists("DB/MAIL/__mail__.log"));
  EXPECT_FALSE(exists("DB/ZELK.JNL"));

  ctx.faults.reset();
  con.type("x"); // the key the message waited for (the run discards one as it starts)
  const CutSummary again = CutLogs(ctx, cutScreen);
  EXPECT_FALSE(again.failed);
  EXPECT_NE(readFile("DB/MAIL/__mail__.log").find("hello\r\n"), std::string::npos);
  EXPECT_EQ(readFile("DB/ZELK.DAT"), state("2026/01/01 08:00:00", long(log.size()), "ABC0101.LOG"));
}

} // namespace

namespace {

// A batch cut of one mail whose fifth rename, past the commit point, fails.
class CutFailingPastCommit : public Cut {
protected:
  const std::string log = crlf(
      {"Mail          (  1/  1) 96/05/04 21:10  from ABC00034 hanako", "hello", SJ("削除しますか(Y/N)")});
  CutOptions batch;
  CutSummary cutFailing() {
    writeLog("ABC0101.LOG", log, 2026, 1, 1, 8, 0, 0);
    auto plan = std::make_shared<platform::FaultPlan>();
    EXPECT_TRUE(plan->parse("rename:1:5"));
    ctx.faults = plan;
    batch.batch = true;
    return CutLogsWith(ctx, cutScreen, DefaultCutHooks(), batch);
  }
};

// A rename that fails after the commit point: the run is reported, and the next run of the
// same process finishes it before cutting anything new.
TEST_F(CutFailingPastCommit, NextRunFinishesIt) {
  const CutSummary failed = cutFailing();
  EXPECT_TRUE(failed.failed);
  EXPECT_NE(failed.failure.find(SJ("次回の起動時に完了します")), std::string::npos);
  EXPECT_TRUE(exists("DB/ZELK.JNL"));

  ctx.faults.reset();
  const CutSummary next = CutLogsWith(ctx, cutScreen, DefaultCutHooks(), batch);
  EXPECT_FALSE(next.failed) << next.failure;
  EXPECT_EQ(next.logsSelected, 0); // the first run took the log
  EXPECT_FALSE(exists("DB/ZELK.JNL"));
  EXPECT_EQ(readFile("DB/MAIL/__mail__.log"),
            crlf({"Mail          (  1/  1) 96/05/04 21:10  from ABC00034 hanako", "hello"}));
  EXPECT_EQ(readFile("DB/ZELK.DAT"), state("2026/01/01 08:00:00", long(log.size()), "ABC0101.LOG"));
}

// The browser opens the net again after a failed cut: this process holds the lock already, and
// the run is finished then, before a list is read.
TEST_F(CutFailingPastCommit, ReopeningTheNetFinishesIt) {
  ASSERT_TRUE(cutFailing().failed);
  ASSERT_TRUE(exists("DB/ZELK.JNL"));
  EXPECT_EQ(OpenNetDatabase(ctx), "");
  EXPECT_FALSE(exists("DB/ZELK.JNL"));
  EXPECT_EQ(readFile("DB/ZELK.DAT"), state("2026/01/01 08:00:00", long(log.size()), "ABC0101.LOG"));
}

// A journal that cannot be dealt with stops the run before anything is read or written.
TEST_F(Cut, UnrecoverableJournalRefusesTheRun) {
  writeLog("ABC0101.LOG", crlf({"hello"}), 2026, 1, 1, 8, 0, 0);
  fs::create_directories(host("DB/ZELK.JNL")); // opens, cannot be read
  CutOptions batch;
  batch.batch = true;
  const CutSummary s = CutLogsWith(ctx, cutScreen, DefaultCutHooks(), batch);
  EXPECT_TRUE(s.failed);
  EXPECT_NE(s.failure.find("ZELK.JNL"), std::string::npos) << s.failure;
  EXPECT_FALSE(exists("DB/ZELK.DAT"));
}

} // namespace

namespace {

// Every report of a run, in order; SHIFT answered as given.
struct Recorder : CutObserver {
  std::vector<std::string> events;
  bool shift = false;
  void clear() override { events.push_back("clear"); }
  void line(std::string_view text) override { events.push_back("line " + U8(std::string(text))); }
  void flush() override {}
  bool shiftHeld() override {
    events.push_back("shift?");
    return shift;
  }
  void waitForKey() override { events.push_back("key"); }
  void warning(const std::vector<std::string>& lines, bool wait) override {
    events.push_back("warning " + U8(lines.at(0)) + (wait ? " key" : ""));
  }
  bool positioned() override { return true; }
  void textAt(int, int, std::string_view) override { events.push_back("text"); }
  void newFilesReady() override { events.push_back("new files"); }
  void today(int& y, int& m, int& d) override { y = 2026, m = 3, d = 1; }
  std::string timeOfDay() override { return "12:00:00"; }
  bool saw(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
  }
};

} // namespace

// The cutter draws nothing itself: the SHIFT question, its lines, a future log's warning, a
// refusal and the new files all go to its observer, and the console stays blank.
TEST_F(Cut, EveryReportGoesToTheObserver) {
  struct Case {
    bool batch, refused;
  };
  int i = 0;
  for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    SCOPED_TRACE(std::to_string(c.batch) + std::to_string(c.refused));
    ++i;
    ctx.settings.NEWFILE = 1;
    writeLog("ABC0" + std::to_string(i) + ".LOG", crlf({"!NEW ENTRY", "!TOUCH 3"}), 2026, 1, 1, 8, 0, i);
    writeLog("ABC9" + std::to_string(i) + ".LOG", crlf({"later"}), 2027, 1, 1, 8, 0, i); // after "today"
    if (c.refused) fs::create_directories(root / "DB" / "ZELK.JNL"); // opens, cannot be read
    Recorder rec;
    CutOptions o;
    o.batch = c.batch;
    const CutSummary s = CutLogsWith(ctx, rec, hooks(), o);
    fs::remove_all(root / "DB" / "ZELK.JNL");

    EXPECT_EQ(s.failed, c.refused);
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.front(), "clear");
    EXPECT_EQ(rec.saw("shift?"), !c.batch);
    EXPECT_EQ(rec.saw("key"), c.refused && !c.batch); // a refusal waits on a screen only
    EXPECT_EQ(rec.saw("line C:\\DB\\ABC0003"), !c.refused);
    EXPECT_EQ(rec.saw("new files"), !c.refused && !c.batch);
    const std::string future = "warning 未来のﾀｲﾑｽﾀﾝﾌﾟを持つﾌｧｲﾙです： ABC9" + std::to_string(i) + ".LOG";
    EXPECT_EQ(rec.saw(future + (c.batch ? "" : " key")), !c.refused);
    EXPECT_EQ(browserCalls, 0); // the observer, not the cutter, opens the new-file list
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(con.rowText(row), std::string(80, ' ')) << row;
  }
}
