// The download-history check: reading the three terminal histories and the download record
// files, the index and its look-up, and the whole check over the board lists of two nets.
#include "dlcheck/dlcheck.h"
#include "platform/files.h"
#include "platform/txn.h"
#include "startup/change.h"
#include "startup/startup.h"
#include "support/drives.h"
#include "support/fake_commands.h"
#include "support/files.h"
#include "support/headless_context.h"
#include "support/sjis_literal.h"
#include "support/text.h"
#include "textutil/textutil.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zelk::test {
namespace {

namespace fs = std::filesystem;
using dlcheck::Download;
using dlcheck::HistoryKind;

// text placed at 1-based column col of a line of blanks.
std::string put(std::string line, size_t col, const std::string& text) {
  if (line.size() < col - 1 + text.size()) line.resize(col - 1 + text.size(), ' ');
  line.replace(col - 1, text.size(), text);
  return line;
}
std::string rightAligned(const std::string& text, size_t width) {
  return std::string(width - text.size(), ' ') + text;
}

// A KTX history line: name 24-35, size 37-46, direction 48.
std::string ktxLine(const std::string& name, const std::string& size, const std::string& dir = "D") {
  return put(put(put(std::string(60, ' '), 24, name), 37, rightAligned(size, 10)), 48, dir);
}
// A WTERM / Air Craft line: "DL" 19-20, time 22-26, name 29-40, rate 43-48.
std::string wtermLine(const std::string& name, const std::string& time, const std::string& rate,
                      const std::string& dir = "DL") {
  return put(put(put(put(std::string(60, ' '), 19, dir), 22, time), 29, name), 43, rightAligned(rate, 6));
}
// A board list entry: number 1-4, name 6-17, size 18-25, flag 30, uploader 31-38, comment 40.
std::string fileLine(int number, const std::string& name, long size, bool handled = false,
                     const std::string& comment = "comment") {
  std::string l = put(std::string(80, ' '), 1, rightAligned(std::to_string(number), 4));
  l = put(l, 6, name);
  l = put(l, 18, rightAligned(std::to_string(size), 8));
  if (handled) l[29] = '*';
  l = put(l, 31, "AAA00001");
  return put(l, 40, comment).substr(0, 80);
}
using testsupport::crlf;
using testsupport::trimmed;

TEST(DlcheckParse, HistoryLines) {
  struct Case {
    std::string line;
    HistoryKind kind;
    bool download;
    std::string name;
    double size;
  } cases[] = {
      {ktxLine("ABC     .LZH", "512"), HistoryKind::KTX, true, "ABC.LZH", 512},
      {ktxLine("abc.lzh", "1,234,567"), HistoryKind::KTX, true, "abc.lzh", 1234567},
      {ktxLine("TOOL.ZIP", "300 KB"), HistoryKind::KTX, true, "TOOL.ZIP", 300},
      {ktxLine("UP.LZH", "100", "U"), HistoryKind::KTX, false, "", 0},
      {ktxLine("ABC.LZH", "512").substr(0, 47), HistoryKind::KTX, false, "", 0}, // no column 48
      {wtermLine("WT.LZH", "01:30", "5"), HistoryKind::WTERM, true, "WT.LZH", 450},
      {wtermLine("WT.LZH", "00:02", "1,200"), HistoryKind::WTERM, true, "WT.LZH", 2400},
      {wtermLine("AC.LZH", "10:00", "2.5"), HistoryKind::AirCraft, true, "AC.LZH", 1500},
      {wtermLine("WT.LZH", "01:30", "5", "UL"), HistoryKind::WTERM, false, "", 0},
      {wtermLine("SHORT.LZH", "", "").substr(0, 35), HistoryKind::WTERM, true, "SHORT.L", 0},
      {ktxLine(SJ("ファイル.LZH"), "10"), HistoryKind::KTX, true, SJ("ファイル.LZH"), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::optional<Download> d = dlcheck::ParseHistoryLine(c.line, c.kind);
    ASSERT_EQ(d.has_value(), c.download);
    if (!d) continue;
    EXPECT_EQ(d->name, c.name);
    EXPECT_EQ(d->size, c.size);
  }
}

TEST(DlcheckParse, FileLinesAndValues) {
  Download d = dlcheck::ParseFileLine(trimmed(fileLine(12, "ABC     .LZH", 123456, true)));
  EXPECT_EQ(d.name, "ABC.LZH");
  EXPECT_EQ(d.size, 123456);
  // Columns 19-25: the size field's first column is not read.
  EXPECT_EQ(dlcheck::ParseFileLine(put(std::string(30, ' '), 18, "12345678")).size, 2345678);
  EXPECT_EQ(dlcheck::ParseFileLine("   1 X.LZH").size, 0); // short line: empty fields

  struct V {
    const char* text;
    double value;
  } values[] = {{"123 KB", 123}, {"", 0}, {"  42", 42}, {"12.5x", 12.5}, {"-3", -3}, {"abc", 0}, {"7,5", 7}};
  for (const V& v : values) EXPECT_EQ(dlcheck::ValueOf(v.text), v.value) << v.text;
}

// The index against the plainest reading of its rules: every download kept as the text of
// its name and size, a look-up going through all of them. The world is small and dense so
// that names meet in every way the rules tell apart: ASCII case, double-byte characters whose
// trail bytes are ASCII letters (83h 41h and 83h 61h are different characters), the same name
// many times with other sizes, sizes 19 and 20 apart, fractions.
TEST(DlcheckIndex, AgreesWithAPlainScanOfEveryEntry) {
  const std::string pieces[] = {"A", "a", "B", "\x83\x41", "\x83\x61", "\x82\x60", "\x82\x81", "_"};
  const std::string exts[] = {".LZH", ".lzh", ""};
  std::uint64_t seed = 12345;
  const auto next = [&](int n) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int>((seed >> 33) % static_cast<std::uint64_t>(n));
  };
  const auto name = [&] {
    std::string n;
    for (int k = 1 + next(3); k > 0; --k) n += pieces[next(8)];
    return n + exts[next(3)];
  };
  // Integers near 0, 1000 and 2000, and fractions as a rate with a point times seconds make
  // them (0.1 x 3 is not 0.3 in binary).
  const auto size = [&] {
    const double base = 1000.0 * next(3) + next(61) - 30;
    return next(4) == 0 ? next(300) * 0.1 * (1 + next(90)) : base;
  };
  std::vector<Download> added;
  // Queries also sit exactly 20 beside downloads added: where the last bit decides.
  const auto query = [&] {
    if (added.empty() || next(3) != 0) return Download{name(), size()};
    Download d = added[static_cast<size_t>(next(static_cast<int>(added.size())))];
    d.size += next(2) ? 20 : -20;
    return d;
  };
  // The size as the index's text form writes it, read back.
  const auto asText = [](double v) {
    if (v == std::floor(v)) return std::to_string(static_cast<long>(v));
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
  };

  testsupport::HeadlessContext headless;
  dlcheck::HistoryIndex index(headless.ctx);
  std::vector<std::pair<std::string, std::string>> entries; // name, size text
  for (int i = 0; i < 1500; ++i) {
    Download d{name(), size()};
    if (i % 100 == 0) d.name.clear(); // nothing to find under no name
    index.add(d);
    added.push_back(d);
    entries.emplace_back(d.name, asText(d.size));
    if (i % 500 == 499) { // look-ups between additions too, one by one and all at once
      std::vector<Download> queries;
      std::vector<bool> wanted;
      for (int k = 0; k < 1000; ++k) {
        const Download q = query();
        bool want = false;
        for (const auto& [en, et] : entries)
          want = want || (!en.empty() && equalsIgnoreCase(en, q.name) &&
                          std::fabs(q.size - dlcheck::ValueOf(et)) < 20);
        ASSERT_EQ(index.lookUp(q.name, q.size), want) << U8(q.name) << " " << q.size << " after " << i + 1;
        queries.push_back(q);
        wanted.push_back(want);
      }
      EXPECT_EQ(index.lookUpAll(queries), wanted);
    }
  }
  EXPECT_FALSE(index.lookUp("", 0));
}

// A scratch tree per test; the private scratch directory (where the work directory lies) is
// pointed into it, so that tests running side by side do not share one index.
class DlcheckFiles : public ::testing::Test, public testsupport::HeadlessContext {
protected:
  // Short, so that the paths the check prints fit on one screen row.
  testsupport::ScratchDir scratch{"zdl"};
  const fs::path& dir = scratch.path();

  void SetUp() override {
    fs::create_directories(dir / "run");
    fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    ctx.tempDir = "A:\\";
  }
  std::string prefix(const fs::path& p) const { return p.string() + "/"; }
  fs::path workDir() const { return dir / "run" / "zelk" / "ZELK_CHK"; }

  static void writeFile(const fs::path& p, const std::string& bytes) { testsupport::writeBytes(p, bytes); }
  static std::string readFile(const fs::path& p) { return testsupport::slurp(p); }
  std::string screenText() const {
    std::string out;
    for (int r = 1; r <= 25; ++r) out += con.rowText(r) + "\n";
    return out;
  }
};

TEST_F(DlcheckFiles, IndexFromHistoriesAndLookUp) {
  writeFile(dir / "ktx.his", crlf({ktxLine("ABC     .LZH", "512"), ktxLine("UP.LZH", "9", "U"),
                                   ktxLine(SJ("漢字.LZH"), "1000")}));
  writeFile(dir / "wterm.his", crlf({wtermLine("abd.lzh", "01:30", "5")}));
  writeFile(dir / "old" / "ABC0001.DWN", crlf({trimmed(fileLine(1, "Big.Zip", 500, true))}));

  dlcheck::HistoryIndex index(ctx);
  EXPECT_TRUE(index.indexHistoryFile("none", HistoryKind::WTERM)); // no source, no message
  EXPECT_TRUE(index.indexHistoryFile(prefix(dir) + "ktx.his", HistoryKind::KTX));
  EXPECT_TRUE(index.indexHistoryFile(prefix(dir) + "wterm.his", HistoryKind::WTERM));
  EXPECT_FALSE(index.indexHistoryFile(prefix(dir) + "missing.his", HistoryKind::AirCraft));
  index.indexDwnFile(prefix(dir / "old") + "ABC0001.DWN");

  std::string shown = screenText();
  EXPECT_NE(shown.find(U8(SJ("missing.his が見つかりません"))), std::string::npos) << shown;
  EXPECT_NE(shown.find(U8(SJ("ktx.his を処理中..."))), std::string::npos) << shown;
  EXPECT_EQ(shown.find("NONE"), std::string::npos);
  EXPECT_EQ(shown.find("none"), std::string::npos);

  struct L {
    std::string name;
    double size;
    bool found;
  } lookups[] = {
      {"ABC.LZH", 512, true},  {"abc.lzh", 493, true}, {"ABC.LZH", 531, true}, {"ABC.LZH", 532, false},
      {"ABC.LZH", 492, false}, {"ABC.LZ", 512, false}, {"ABD.LZH", 450, true}, {"BIG.ZIP", 519, true},
      {"BIG.ZIP", 520, false}, {"UP.LZH", 9, false},   {"ZZZ.LZH", 1, false},  {SJ("漢字.LZH"), 1000, true},
  };
  for (const L& l : lookups) EXPECT_EQ(index.lookUp(l.name, l.size), l.found) << l.name << " " << l.size;

  // Nothing of the index is on disk.
  EXPECT_FALSE(fs::exists(workDir()));
}

// A history named by a DOS path is missed where the user would look: on the host.
TEST_F(DlcheckFiles, AMissingHistoryIsNamedByItsHostPath) {
  testsupport::ScopedDrives drives("C=" + dir.string());
  dlcheck::HistoryIndex index(ctx);
  EXPECT_FALSE(index.indexHistoryFile("C:\\MISSING.HIS", HistoryKind::KTX));
  const std::string shown = screenText();
  EXPECT_NE(shown.find((dir / "MISSING.HIS").string() + U8(SJ(" が見つかりません"))), std::string::npos)
      << shown;
}

class DlcheckRun : public DlcheckFiles {
protected:
  fs::path aDir, bDir;
  std::string aList, bList, cList, aDwn;

  void SetUp() override {
    DlcheckFiles::SetUp();
    aDir = dir / "db" / "aaa";
    bDir = dir / "db" / "bbb";
    fs::create_directories(aDir);
    fs::create_directories(bDir);
    std::string cfg = crlf({"KTX",
                            prefix(dir) + "ktx.his",
                            "WTERM",
                            "None",
                            "AIRCRAFT",
                            prefix(dir) + "wterm.his",
                            "NET_NAME_START",
                            "AAA",
                            "Net A",
                            "BBB",
                            SJ("ネットB"),
                            "NET_NAME_END",
                            "CFG_START_AAA",
                            "MAKE_DIR",
                            prefix(aDir),
                            "CFG_END_AAA",
                            "cfg_start_bbb",
                            "make_dir",
                            "\"" + prefix(bDir) + "\"",
                            "CFG_END_BBB"});
    writeFile(dir / "ZELK.CFG", cfg);
    ctx.configDir = prefix(dir);
    LoadCommonSettings(ctx);
    ASSERT_EQ(ctx.netCount, 2);

    writeFile(dir / "ktx.his", crlf({ktxLine("NEAR.LZH", "1010"), ktxLine("far.lzh", "2020")}));
    writeFile(dir / "wterm.his", crlf({wtermLine("WT.LZH", "00:10", "100")}));
    // Net A handled SHARED.LZH; its own list is not chosen and must stay as it is.
    aList = fileLine(1, "SHARED  .LZH", 3000) + fileLine(2, "NEAR    .LZH", 1000);
    aDwn = crlf({trimmed(fileLine(7, "SHARED  .LZH", 3005, true))});
    writeFile(aDir / "AAA0001.QMV", aList);
    writeFile(aDir / "AAA0001.DWN", aDwn);
    bList = fileLine(1, "near    .lzh", 1000) +       // KTX 1010: flagged
            fileLine(2, "FAR     .LZH", 2000) +       // KTX 2020: 20 apart, not flagged
            fileLine(3, "SHARED  .LZH", 3000) +       // handled on net A
            fileLine(4, "OLD     .LZH", 4000, true) + // flagged before
            fileLine(5, "WT      .LZH", 1000, false, SJ("説明　"));
    writeFile(bDir / "BBB0001.QMV", bList);
    // A list without a single handled entry loses its stale record file.
    cList = fileLine(1, "NONE    .LZH", 10);
    writeFile(bDir / "bbb0002.qmv", cList);
    writeFile(bDir / "BBB0002.DWN", crlf({trimmed(fileLine(9, "GONE    .LZH", 5, true))}));
  }

  // Every file of both nets' directories (dot names, the journal included), the lock file
  // aside: it is made by whoever opens the net.
  using Files = std::map<std::string, std::string>;
  Files netFiles(const fs::path& d) const {
    Files out;
    for (const auto& e : fs::directory_iterator(d))
      if (e.path().filename() != platform::kLockName) out[e.path().filename().string()] = readFile(e.path());
    return out;
  }
  void restoreNetFiles(const fs::path& d, const Files& files) {
    fs::remove_all(d);
    for (const auto& [name, bytes] : files) writeFile(d / name, bytes);
  }

  static std::string flagged(std::string line) {
    line[29] = '*';
    return line;
  }
  void expectUntouched() {
    EXPECT_EQ(readFile(aDir / "AAA0001.QMV"), aList);
    EXPECT_EQ(readFile(aDir / "AAA0001.DWN"), aDwn);
    EXPECT_EQ(readFile(bDir / "BBB0001.QMV"), bList);
    EXPECT_FALSE(fs::exists(bDir / "BBB0001.DWN"));
    EXPECT_EQ(readFile(bDir / "bbb0002.qmv"), cList);
    EXPECT_TRUE(fs::exists(bDir / "BBB0002.DWN"));
    EXPECT_FALSE(fs::exists(dir / "run" / "zelk" / "ZELK_CHK"));
  }
};

TEST_F(DlcheckRun, FlagsTheChosenNetsListsAndRewritesTheirRecordFiles) {
  con.type("ny"); // A no, B yes
  dlcheck::CheckDownloadHistory(ctx);
  EXPECT_EQ(con.pendingKeys(), 0u);

  std::string expected = flagged(bList.substr(0, 80)) + bList.substr(80, 80) +
                         flagged(bList.substr(160, 80)) + bList.substr(240, 80) +
                         flagged(bList.substr(320, 80));
  EXPECT_EQ(readFile(bDir / "BBB0001.QMV"), expected);
  // Trailing blanks removed, the double-byte blank after 説明 too.
  EXPECT_EQ(readFile(bDir / "BBB0001.DWN"),
            crlf({trimmed(expected.substr(0, 80)), trimmed(expected.substr(160, 80)),
                  trimmed(expected.substr(240, 80)),
                  trimmed(flagged(fileLine(5, "WT      .LZH", 1000, false, SJ("説明"))))}));
  EXPECT_EQ(readFile(bDir / "bbb0002.qmv"), cList);
  EXPECT_FALSE(fs::exists(bDir / "BBB0002.DWN"));
  // Net A was only read.
  EXPECT_EQ(readFile(aDir / "AAA0001.QMV"), aList);
  EXPECT_EQ(readFile(aDir / "AAA0001.DWN"), aDwn);
  EXPECT_FALSE(fs::exists(workDir()));
  EXPECT_EQ(ctx.tempDir, "A:\\");
  EXPECT_EQ(ctx.settings.WTERM, "NONE");
}

TEST_F(DlcheckRun, WTermHistoryNamedAsAirCraftCountsRateTimesTime) {
  // The Air Craft setting names a file in the WTERM layout: WT.LZH 100 x 10 s = 1000 bytes.
  con.type("yy");
  dlcheck::CheckDownloadHistory(ctx);
  std::string list = readFile(bDir / "BBB0001.QMV");
  ASSERT_EQ(list.size(), 400u);
  EXPECT_EQ(list[320 + 29], '*');
  // Net A chosen too: NEAR.LZH from the KTX history, SHARED.LZH from its own record file.
  EXPECT_EQ(readFile(aDir / "AAA0001.QMV"), flagged(aList.substr(0, 80)) + flagged(aList.substr(80)));
}

// The check stopped at any write, create, rename or sync of its transactions, killed or
// failing with a full disk: once the nets are opened again each one holds all of the check's
// changes or none of them, and a check run again leaves what one uninterrupted check leaves.
TEST_F(DlcheckRun, StoppedAnywhereEachNetIsAllOrNothingAndARerunFinishesIt) {
  const Files beforeA = netFiles(aDir), beforeB = netFiles(bDir);
  con.type("yy");
  dlcheck::CheckDownloadHistory(ctx);
  const Files afterA = netFiles(aDir), afterB = netFiles(bDir);
  ASSERT_NE(afterA, beforeA);
  ASSERT_NE(afterB, beforeB);

  enum { Reached = 0, Silent = 1, Threw = 2, NotReached = 10 };
  for (const char* action : {"kill", "28"}) {
    long n = 1;
    for (;; ++n) {
      SCOPED_TRACE(std::string(action) + " at " + std::to_string(n));
      restoreNetFiles(aDir, beforeA);
      restoreNetFiles(bDir, beforeB);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        auto plan = std::make_shared<platform::FaultPlan>();
        plan->parse("any:" + std::to_string(n) + ":" + action);
        ctx.faults = plan;
        con.type("yy");
        int code = NotReached;
        try {
          dlcheck::CheckDownloadHistory(ctx);
        } catch (const platform::KeyScriptExhausted&) { // a failure waits for a key
          code = screenText().find(U8(SJ("書き込みに失敗"))) == std::string::npos ? Silent : Reached;
        } catch (...) {
          code = Threw;
        }
        if (code == NotReached && plan->counted() >= n) code = Silent;
        ::_exit(code);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      if (WIFEXITED(status) && WEXITSTATUS(status) == NotReached) break;
      if (std::string(action) == "kill")
        ASSERT_TRUE(WIFSIGNALED(status));
      else
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == Reached) << "exit " << status;

      for (const fs::path& d : {aDir, bDir}) {
        std::string report;
        ASSERT_EQ(platform::recoverJournal(prefix(d), report, {prefix(d)}), 0);
      }
      const Files nowA = netFiles(aDir), nowB = netFiles(bDir);
      EXPECT_TRUE(nowA == beforeA || nowA == afterA);
      EXPECT_TRUE(nowB == beforeB || nowB == afterB);

      con.type("yy");
      dlcheck::CheckDownloadHistory(ctx);
      EXPECT_EQ(netFiles(aDir), afterA);
      EXPECT_EQ(netFiles(bDir), afterB);
    }
    EXPECT_GT(n, 10) << "the fault plan never reached the check's writes";
  }
}

// A chosen net without its database directory (nothing cut there yet) or without lists has
// nothing to flag: no message, no key to wait for, and nothing made there.
// The check writes other nets than the one this zelk has open: a net another zelk holds is
// refused and said, whichever net this process holds itself; the others are checked.
TEST_F(DlcheckRun, ANetAnotherZelkHoldsIsRefusedWhileThisOneHoldsItsOwn) {
  ctx.netLock = std::make_shared<platform::DirLock>();
  std::string holder;
  ASSERT_EQ(ctx.netLock->acquire(prefix(aDir), "zelk", holder), 0); // this zelk's current net
  platform::DirLock other;
  ASSERT_EQ(other.acquire(prefix(bDir), "zelk", holder), 0); // another zelk has B open
  con.type("yy");                                            // both nets; the warning then waits for a key
  EXPECT_THROW(dlcheck::CheckDownloadHistory(ctx), platform::KeyScriptExhausted);
  EXPECT_NE(screenText().find(U8(SJ("別の zelk が使"))), std::string::npos) << screenText();
  EXPECT_EQ(readFile(bDir / "BBB0001.QMV"), bList);
  EXPECT_FALSE(fs::exists(bDir / "BBB0001.DWN"));
  EXPECT_EQ(readFile(aDir / "AAA0001.QMV"), flagged(aList.substr(0, 80)) + flagged(aList.substr(80, 80)))
      << "the net this zelk holds is checked";
}

// The net this zelk holds may have a change of its own left past its commit point (a failed
// write that could not be finished at once): the check finishes it like the net's next opening
// would, text directory and all, rather than refusing the net.
TEST_F(DlcheckRun, TheCurrentNetsLeftChangeIsFinishedNotRefused) {
  ctx.netLock = std::make_shared<platform::DirLock>();
  std::string holder;
  ASSERT_EQ(ctx.netLock->acquire(prefix(aDir), "zelk", holder), 0);
  ctx.settings.MAKE_DIR = prefix(aDir);
  fs::create_directories(dir / "text");
  ctx.settings.TEXT = (dir / "text").string();
  const std::string sendText = prefix(dir / "text") + "AAA.TXT";
  int finished = 0;
  long n = 1;
  for (;; ++n) {
    SCOPED_TRACE("kill at " + std::to_string(n));
    writeFile(aDir / "AAA0001.QMV", aList);
    fs::remove(dir / "text" / "AAA.TXT");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto plan = std::make_shared<platform::FaultPlan>();
      plan->parse("any:" + std::to_string(n) + ":kill");
      ctx.faults = plan;
      UserChange change(ctx);
      change.appendLines(sendText, {"UM;Y;memo"});
      ::_exit(change.commit() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (!WIFSIGNALED(status)) break;
    con.type("yn"); // A only
    dlcheck::CheckDownloadHistory(ctx);
    EXPECT_EQ(con.pendingKeys(), 0u) << "a failure waited for a key: " << screenText();
    EXPECT_EQ(readFile(aDir / "AAA0001.QMV"), flagged(aList.substr(0, 80)) + flagged(aList.substr(80, 80)));
    EXPECT_FALSE(fs::exists(aDir / platform::kJournalName));
    if (fs::exists(dir / "text" / "AAA.TXT")) {
      EXPECT_EQ(readFile(dir / "text" / "AAA.TXT"), "UM;Y;memo\r\n");
      ++finished;
    }
  }
  EXPECT_GT(n, 3) << "the change was never killed";
  EXPECT_GT(finished, 0) << "no kill came past the commit point";
}

TEST_F(DlcheckRun, ChosenNetWithoutListsIsPassedOverQuietly) {
  fs::remove_all(aDir);
  fs::remove(bDir / "BBB0001.QMV");
  fs::remove(bDir / "bbb0002.qmv");
  con.type("yy");
  dlcheck::CheckDownloadHistory(ctx); // a warning would wait for a key the script does not hold
  EXPECT_FALSE(fs::exists(aDir));
  EXPECT_EQ(netFiles(bDir), (Files{{"BBB0002.DWN", crlf({trimmed(fileLine(9, "GONE    .LZH", 5, true))})}}));
}

TEST_F(DlcheckRun, NoChoiceOrEscapeChangesNothing) {
  for (const char* keys : {"n<Enter>", "y<Esc>", "<Esc>"}) {
    SCOPED_TRACE(keys);
    con.type(keys);
    dlcheck::CheckDownloadHistory(ctx);
    EXPECT_EQ(con.pendingKeys(), 0u);
    expectUntouched();
    EXPECT_EQ(con.rowText(3), std::string(80, ' ')); // the screen is cleared
  }
}

TEST_F(DlcheckRun, QuestionsShowHeaderNameAndAnswer) {
  con.type("y"); // stops at the second question
  EXPECT_THROW(dlcheck::CheckDownloadHistory(ctx), platform::KeyScriptExhausted);
  EXPECT_EQ(trimmed(con.rowText(2)), "AAA : Net A " + U8(SJ("の.QMVﾌｧｲﾙの処理を行いますか (Y/[N]) Y")));
  EXPECT_EQ(trimmed(con.rowText(3)), "BBB : " + U8(SJ("ネットB の.QMVﾌｧｲﾙの処理を行いますか (Y/[N])")));
}

TEST_F(DlcheckRun, MissingHistoryStaysOnTheScreenUntilAKey) {
  fs::remove(dir / "ktx.his");
  con.type("ny");
  EXPECT_THROW(dlcheck::CheckDownloadHistory(ctx), platform::KeyScriptExhausted);
  std::string shown = screenText();
  // The setting is upper-cased before use.
  EXPECT_NE(shown.find(U8(SJ("KTX.HIS が見つかりません"))), std::string::npos) << shown;
  // The other sources still count: SHARED.LZH from net A, WT.LZH from the Air Craft history.
  std::string list = readFile(bDir / "BBB0001.QMV");
  EXPECT_EQ(std::string() + list[29] + list[160 + 29] + list[320 + 29], " **");
}

TEST_F(DlcheckRun, MakeDirComesFromTheNetsOwnSection) {
  struct C {
    std::string cfg;
    std::optional<std::string> makeDir;
  } cases[] = {
      {crlf({"CFG_START_AAA", "make_dir", "c:\\zelk\\aaa", "CFG_END_AAA"}), "C:\\ZELK\\AAA\\"},
      // No MAKE_DIR in its section: another net's is not taken.
      {crlf({"CFG_START_AAA", "ID", "x", "CFG_END_AAA", "CFG_START_BBB", "MAKE_DIR", "c:\\b", "CFG_END_BBB"}),
       std::nullopt},
      // A value line is not a key.
      {crlf({"CFG_START_AAA", "SIGN", "MAKE_DIR", "CFG_END_AAA"}), std::nullopt},
      // An unterminated section is not used, as the net loader refuses it.
      {crlf({"CFG_START_AAA", "MAKE_DIR", "c:\\zelk\\aaa", "CFG_START_BBB", "CFG_END_BBB"}), std::nullopt},
      {crlf({"CFG_START_AAA", "MAKE_DIR", "c:\\zelk\\aaa"}), std::nullopt},
      // The later section wins, as for the net loader.
      {crlf({"CFG_START_AAA", "MAKE_DIR", "c:\\one", "CFG_END_AAA", "CFG_START_AAA", "MAKE_DIR",
             "c:\\two,old", "CFG_END_AAA"}),
       "C:\\TWO\\"},
  };
  for (const C& c : cases) {
    SCOPED_TRACE(c.cfg);
    writeFile(dir / "ZELK.CFG", c.cfg);
    EXPECT_EQ(dlcheck::ReadNetMakeDir(ctx, "aaa"), c.makeDir);
  }
}

TEST_F(DlcheckRun, QuestionMarkInTheNetMenuRunsTheCheck) {
  struct : FakeCommands {
    void runDownloadCheck(Context& c) override { dlcheck::CheckDownloadHistory(c); }
  } commands;
  ctx.setCommands(commands);
  con.type("?ny<Enter>");
  SelectNet(ctx);
  EXPECT_EQ(ctx.net.header, "AAA");
  EXPECT_EQ(readFile(bDir / "BBB0001.QMV")[29], '*');
  EXPECT_EQ(con.rowText(12).substr(0, 5), "Net A"); // the menu drawn again
}

} // namespace
} // namespace zelk::test
