// The log reader: Shift-JIS and UTF-8 captures, terminal control sequences, resuming; and
// whole cuts of one capture in three forms.
#include "test_cutlogs_support.h"

#include "platform/txn.h"
#include "support/fake_commands.h"

#include <algorithm>
#include <map>

using namespace zelk;
using namespace zelk::logcut;
using logcut_test::CutFixture;
namespace fs = std::filesystem;

namespace {

class Reader : public CutFixture {
protected:
  // Every line the reader gives for a log of these bytes, read from offset on.
  std::vector<std::string> lines(const std::string& bytes, long offset = 0, const char** encoding = nullptr) {
    writeFile("LOG/A.LOG", bytes);
    LogReader log;
    EXPECT_EQ(log.open("C:\\LOG\\A.LOG", offset), 0);
    std::vector<std::string> out;
    for (std::string line; log.next(line);) out.push_back(line);
    EXPECT_TRUE(log.atEnd());
    if (encoding) *encoding = log.encodingName();
    return out;
  }
};

TEST_F(Reader, ControlSequencesAreRemovedInBothEncodings) {
  struct Case {
    const char* what;
    std::string captured;
    std::string shown;
  };
  const Case cases[] = {
      {"colours", "\x1b[1;33m== FileList\x1b[0m  PROG\x1b[m", "== FileList  PROG"},
      {"erase and cursor", "\x1b[2J\x1b[H\x1b[12;1Hab\x1b[K\x1b[?25l", "ab"},
      {"window title (BEL)", "\x1b]0;デモネット\x07== Net Info", "== Net Info"},
      {"window title (ST)", "\x1b]2;x\x1b\\ok", "ok"},
      {"unterminated string", "ok\x1b]0;title", "ok"},
      {"charset and keypad", "\x1b(Ba\x1b)0b\x1b=c\x1b>", "abc"},
      {"bell", "\x07Mail\x07", "Mail"},
      {"overstrike", "_\bM_\ba_\bi_\bl", "Mail"},
      {"bold overstrike", "N\bNo\bo", "No"},
      {"backspace over a wide character", "ファ\bイル名", "フイル名"},
      {"backspace at the start", "\b\bx", "x"},
      {"lone ESC at the end", "abc\x1b", "abc"},
      {"plain text", "ファイル名 : A.LZH", "ファイル名 : A.LZH"},
  };
  for (const Case& c : cases) {
    const std::string expected = SJ(c.shown);
    EXPECT_EQ(lines(SJ(c.captured) + "\r\n" + SJ("日本語") + "\r\n"),
              (std::vector<std::string>{expected, SJ("日本語")}))
        << "Shift-JIS: " << c.what;
    EXPECT_EQ(lines(c.captured + "\n日本語\n"), (std::vector<std::string>{expected, SJ("日本語")}))
        << "UTF-8: " << c.what;
  }
}

TEST_F(Reader, EncodingIsDecidedFromTheWholeLog) {
  struct Case {
    const char* what;
    std::string bytes;
    long offset;
    const char* encoding;
    std::vector<std::string> lines;
  };
  const std::string utf8 = "ASCII first\n日本語\n";
  const Case cases[] = {
      {"Shift-JIS", SJ("ｶﾅと漢字\r\n"), 0, "Shift-JIS", {SJ("ｶﾅと漢字")}},
      {"UTF-8", utf8, 0, "UTF-8", {"ASCII first", SJ("日本語")}},
      // Read from an offset that leaves only ASCII: still the log's encoding.
      {"UTF-8 tail", utf8 + "tail\n", static_cast<long>(utf8.size()), "UTF-8", {"tail"}},
      {"plain ASCII", "abc\r\n", 0, "Shift-JIS", {"abc"}},
      // One stray Shift-JIS byte pair: not UTF-8, read as Shift-JIS as it always was.
      {"neither", "日本\n" + SJ("語") + "\n", 0, "Shift-JIS", {std::string("日本"), SJ("語")}},
      {"capture cut inside a character", "日本\n\xE8\xAA", 0, "UTF-8", {SJ("日本"), "?"}},
      // A resume offset inside a character starts at the next one.
      {"offset inside a character", "日本語\n", 1, "UTF-8", {SJ("本語")}},
      {"Ctrl-Z end mark", "abc\r\n\x1a", 0, "Shift-JIS", {"abc"}},
  };
  for (const Case& c : cases) {
    const char* encoding = nullptr;
    EXPECT_EQ(lines(c.bytes, c.offset, &encoding), c.lines) << c.what;
    EXPECT_STREQ(encoding, c.encoding) << c.what;
  }
}

// A pty adds a CR to the host's CR LF; some loggers add more. A line ends at LF after any run
// of CRs, while a CR inside a line (a progress counter, a redrawn prompt) stays.
TEST_F(Reader, LineEndsAsLoggersWriteThem) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CR LF", "== FileBoard List ==\r\nx\r\n", {"== FileBoard List ==", "x"}},
      {"CR CR LF", "== FileBoard List ==\r\r\n\r\r\nx\r\r\n", {"== FileBoard List ==", "", "x"}},
      {"many CRs", "a\r\r\r\r\nb\n", {"a", "b"}},
      {"LF alone", "a\nb", {"a", "b"}},
      {"CR inside", "10%\r20%\r\r\nend\r\n", {"10%\r20%", "end"}},
      {"CR alone at the end", "a\r\nb\r", {"a", "b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lines(c.bytes), c.lines) << "Shift-JIS: " << c.what;
    std::vector<std::string> utf8{SJ("日本")};
    utf8.insert(utf8.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(lines("日本\r\r\n" + c.bytes), utf8) << "UTF-8: " << c.what;
  }
}

// The reader takes the log in blocks of 64 KiB: lines that cross a block's end, a CR LF split
// by it, and control bytes in a block, in a crossing line and only in a later block.
TEST_F(Reader, LinesCrossingBlockEndsReadWhole) {
  constexpr size_t kBlock = 64 * 1024;
  const std::string filler(kBlock - 3, 'a');
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"CR LF split", filler + "\r\n" + "bc\r\n", {filler, "bc"}},
      {"CR CR LF split", filler + "a\r\r\n" + "bc\r\r\n", {filler + "a", "bc"}},
      {"line across",
       filler.substr(0, 100) + "\r\n" + std::string(kBlock, 'x') + "\r\nend",
       {filler.substr(0, 100), std::string(kBlock, 'x'), "end"}},
      {"escape across", filler + "\x1b[1mzz\r\nok\r\n", {filler + "zz", "ok"}},
      {"escape in a later block",
       filler + "\r\n" + std::string(kBlock, 'y') + "\r\n\x1b[0mq\r\n",
       {filler, std::string(kBlock, 'y'), "q"}},
  };
  for (const Case& c : cases) EXPECT_EQ(lines(c.bytes), c.lines) << c.what;

  // A section head whose colour sequence starts in one block and ends in the next is found.
  writeFile("LOG/A.LOG", std::string(kBlock - 5, 'a') + "\r\n\x1b[1m== FileList\r\n");
  const SectionTable table = {{"head", nullptr, nullptr, "== FileList"}};
  const StartFilter filter(table);
  LogReader log;
  ASSERT_EQ(log.open("C:\\LOG\\A.LOG"), 0);
  std::vector<std::string> found;
  for (std::string line; log.nextCandidate(filter, line);) found.push_back(line);
  EXPECT_EQ(found, std::vector<std::string>{"== FileList"});
}

// ---- Whole cuts -----------------------------------------------------------------------------

std::string demoLog(const char* name) {
  return testsupport::slurp(fs::path(ZELK_SOURCE_DIR) / "examples/demo/LOG" / name);
}

// Splits at LF (keeping it) and rejoins after f changed each line.
template <typename F> std::string eachLine(const std::string& text, F f) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    size_t end = nl == std::string::npos ? text.size() : nl + 1;
    out += f(text.substr(at, end - at));
    at = end;
  }
  return out;
}

// What a terminal program that keeps colours writes: colour around the text, the title, bells,
// erased line ends and overstrike, all at character boundaries.
std::string coloured(const std::string& sjisOrUtf8, bool utf8) {
  long n = 0;
  return eachLine(sjisOrUtf8, [&](const std::string& line) {
    std::string body = line, end;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) {
      end.insert(end.begin(), body.back());
      body.pop_back();
    }
    size_t first = body.empty() ? 0 : 1;
    const unsigned char c = body.empty() ? 0 : static_cast<unsigned char>(body[0]);
    if (utf8)
      first = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : first;
    else if (zelk::platform::isLeadByte(c))
      first = 2;
    ++n;
    std::string out = "\x1b[1;3" + std::to_string(n % 8) + "m" + body.substr(0, first) + "\x1b[0m";
    if (n % 3 == 0) out = "\x07" + out;
    if (n % 5 == 0) out = "\x1b]0;call\x07_\b" + out;
    return out + body.substr(first) + "\x1b[K" + end;
  });
}

class WholeCut : public CutFixture {
protected:
  zelk::test::FakeCommands commands; // the new-file list after a cut is another layer's
  void SetUp() override {
    CutFixture::SetUp();
    ctx.setCommands(commands);
  }
  // Every file the cut wrote, but the cut-out log and the state file (they hold sizes) and the
  // net's lock (it is no data).
  std::map<std::string, std::string> database() const {
    std::map<std::string, std::string> files;
    for (const char* top : {"DB", "TEXT"}) {
      if (!fs::exists(root / top)) continue;
      for (const auto& e : fs::recursive_directory_iterator(root / top)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name == "ZELK_LOG.TXT" || name == "ZELK.DAT" || name == "ZELK.BAK" ||
            name == zelk::platform::kLockName)
          continue;
        files[fs::relative(e.path(), root).string()] = readFile(fs::relative(e.path(), root).string());
      }
    }
    return files;
  }
  void settings() {
    ctx.settings.FILELIST = 1;
    ctx.settings.NEWFILE = 1;
  }
  // The database that cutting these logs (name and bytes) gives; the net is emptied after.
  std::map<std::string, std::string> cutLogs(const std::vector<std::pair<std::string, std::string>>& logs) {
    settings();
    unsigned day = 1;
    for (const auto& [name, bytes] : logs) writeLog(name, bytes, 2026, 1, day++, 8, 0, 0);
    CutLogs(ctx, cutScreen);
    auto db = database();
    fs::remove_all(root / "DB");
    fs::remove_all(root / "TEXT");
    fs::remove_all(root / "LOG");
    fs::create_directories(root / "LOG");
    fs::create_directories(root / "TEXT");
    return db;
  }
  std::map<std::string, std::string> cutDemo(const std::function<std::string(const std::string&)>& form) {
    return cutLogs(
        {{"ABC0101.LOG", form(demoLog("ABC0101.LOG"))}, {"ABC0102.LOG", form(demoLog("ABC0102.LOG"))}});
  }
};

void expectSameDatabase(const std::map<std::string, std::string>& expected,
                        const std::map<std::string, std::string>& db, const std::string& what) {
  EXPECT_EQ(db.size(), expected.size()) << what;
  for (const auto& [name, bytes] : expected) {
    auto it = db.find(name);
    ASSERT_NE(it, db.end()) << what << ": " << name;
    EXPECT_EQ(it->second, bytes) << what << ": " << name;
  }
}

std::string toUtf8(const std::string& sjis) { return zelk::platform::sjisToUtf8(sjis); }
// A host's CR LF after a pty: the line discipline turns the LF into CR LF once more.
std::string ptyLineEnds(const std::string& log) {
  std::string out;
  for (const char c : log) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST_F(WholeCut, OneCaptureInThreeFormsCutsToTheSameDatabase) {
  const auto sjis = cutDemo([](const std::string& log) { return log; });
  ASSERT_GE(sjis.size(), 8u); // board lists, new files, descriptions, profiles, mail ...
  EXPECT_TRUE(std::any_of(sjis.begin(), sjis.end(), [](const auto& f) { return f.first.ends_with(".PRF"); }));
  struct Form {
    const char* what;
    std::function<std::string(const std::string&)> make;
  };
  const Form forms[] = {
      {"UTF-8", toUtf8},
      {"Shift-JIS with colours", [](const std::string& log) { return coloured(log, false); }},
      {"UTF-8 with colours", [](const std::string& log) { return coloured(toUtf8(log), true); }},
      {"Shift-JIS through a pty (CR CR LF)", ptyLineEnds},
      {"UTF-8 with colours through a pty",
       [](const std::string& log) { return ptyLineEnds(coloured(toUtf8(log), true)); }},
      {"UTF-8 with LF only",
       [](const std::string& log) {
         std::string u = toUtf8(log);
         std::erase(u, '\r');
         return u;
       }},
  };
  for (const Form& f : forms) expectSameDatabase(sjis, cutDemo(f.make), f.what);
}

// The demo's calls as a loopback host sent them (with colours, title and bells), captured by
// today's loggers raw and through luit (tests/logcut/captures, made by scripts/make_captures):
// each capture cuts to the database that the host's own bytes give.
TEST_F(WholeCut, CapturesOfTodaysLoggersCutLikeTheHostsBytes) {
  const fs::path dir = fs::path(ZELK_SOURCE_DIR) / "tests/logcut/captures";
  const auto host = cutLogs({{"ABC0101.LOG", testsupport::slurp(dir / "host.bin")}});
  ASSERT_GE(host.size(), 8u);
  std::vector<fs::path> captures;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".log") captures.push_back(e.path());
  std::sort(captures.begin(), captures.end());
  EXPECT_EQ(captures.size(), 8u); // script raw, cooked, luit; tmux and screen, each also luit
  for (const fs::path& capture : captures)
    expectSameDatabase(host, cutLogs({{"ABC0101.LOG", testsupport::slurp(capture)}}),
                       capture.filename().string());
}

// A UTF-8 log that grew between two runs is resumed at its own byte offset: the result is the
// one the Shift-JIS capture of the same calls gives.
TEST_F(WholeCut, GrownUtf8LogResumesWhereItWasLeft) {
  const std::string whole = demoLog("ABC0101.LOG") + demoLog("ABC0102.LOG");
  const size_t half = demoLog("ABC0101.LOG").size();
  auto grow = [&](const std::function<std::string(const std::string&)>& form) {
    settings();
    const std::string first = form(whole.substr(0, half)), all = form(whole);
    writeLog("ABC0101.LOG", first, 2026, 1, 1, 8, 0, 0);
    CutLogs(ctx, cutScreen);
    EXPECT_EQ(readFile("DB/ZELK.DAT"),
              "2026/01/01 08:00:00\r\n " + std::to_string(first.size()) + " \r\nABC0101.LOG\r\n");
    writeLog("ABC0101.LOG", all, 2026, 1, 1, 9, 0, 0);
    CutLogs(ctx, cutScreen);
    EXPECT_EQ(readFile("DB/ZELK.DAT"),
              "2026/01/01 09:00:00\r\n " + std::to_string(all.size()) + " \r\nABC0101.LOG\r\n");
    const std::string cutLog = readFile("DB/ZELK_LOG.TXT");
    auto db = database();
    fs::remove_all(root / "DB");
    fs::remove_all(root / "TEXT");
    fs::create_directories(root / "TEXT");
    return std::make_pair(db, cutLog);
  };
  const auto [sjis, sjisLog] = grow([](const std::string& log) { return log; });
  const auto [utf8, utf8Log] = grow(toUtf8);
  EXPECT_EQ(utf8, sjis);
  // The second run read only what was added: each mail is announced once.
  const std::string mail = SJ("■受信メールを切り出しました□");
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = text.find(mail); at != std::string::npos; at = text.find(mail, at + 1)) ++n;
    return n;
  };
  EXPECT_GT(count(sjisLog), 0u);
  EXPECT_EQ(count(utf8Log), count(sjisLog));
  EXPECT_NE(utf8Log.find(SJ("文字コード : UTF-8")), std::string::npos);
  EXPECT_NE(sjisLog.find(SJ("文字コード : Shift-JIS")), std::string::npos);
}

} // namespace
