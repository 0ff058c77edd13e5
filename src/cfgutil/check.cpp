/*
 * Reads the lines of ZELK.CFG and reports which required keys, sections and list marks it lacks.
 * CheckConfiguration works from the top down: the file itself, the net list, the common keys, then
 * the section of each listed net. An unreadable file or a broken net list ends the check at once,
 * because the later steps depend on them. Checker carries the result through all steps, so that
 * what appears on the screen and what the caller gets are the same lines.
 */
#include "cfgutil/cfgutil.h"

#include "platform/files.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zelk {

namespace {

// Compared with upper-cased whole lines, so the names here must be in upper case.
constexpr std::array<std::string_view, 26> kRequiredCommonKeys = {
    "PAD",     "FIND",    "SORT",     "TEXT",   "EDITOR",  "PAGER",      "UP_DIR",
    "DOWN_DIR", "LZH_UT", "BPS",      "UNKNOWN", "YOUR_UP", "RATE",      "NEWFILE",
    "FILELIST", "UPCHECK", "B_MAIL",  "UPPADCHECK", "MAILCUT", "KTX",    "WTERM",
    "AIRCRAFT", "ID_MAIL", "MAILPOINT", "LOGWILD", "FILEHEADER",
};

// RATE2 is optional: a net without it uses the common RATE.
constexpr std::array<std::string_view, 11> kRequiredNetKeys = {
    "MAKE_DIR", "LOG_DIR", "PROF_DIR", "MAIL_DIR", "LISTOUT_DIR", "HOSOKU",
    "ID",       "INYO",    "SIGN",     "SYSOPID",  "GUESTID",
};

// Sends each line both to the screen and to result.lines. Problems go through finding, which alone
// counts and beeps; progress lines use say.
struct Checker {
  Context& ctx;
  CheckResult result;

  void say(const std::string& line) {
    PrintLine(ctx.screen, line);
    result.lines.push_back(line);
  }
  void finding(const std::string& line) {
    say(line);
    Beep(ctx.screen);
    ++result.findings;
  }
};

} // namespace

CheckResult CheckConfiguration(Context& ctx) {
  Checker c{ctx, {}};
  ClearScreen(ctx.screen);
  c.say(sjis("ZELK.CFG のチェックを行います"));
  c.say("");
  c.say(sjis("ＺＥＬＫ登録ＮＥＴ共通データ..."));
  c.say("");

  std::vector<std::string> lines;
  ctx.lastError = platform::readTextLines(ctx.configFile(), lines);
  if (ctx.lastError != 0) {
    c.result.fileMissing = true;
    c.finding(ctx.configFile() + sjis(" が見つかりません"));
    return c.result;
  }
  // Every comparison is made on the upper-cased line.
  std::vector<std::string> upper;
  upper.reserve(lines.size());
  for (const std::string& line : lines) upper.push_back(toUpperAscii(line));
  // Gives the index of the first line equal to wanted at or after from, or upper.size() when there
  // is none. The min keeps a from beyond the end valid.
  auto findLine = [&](std::string_view wanted, size_t from) -> size_t {
    auto it = std::find(upper.begin() + static_cast<long>(std::min(from, upper.size())), upper.end(), wanted);
    return static_cast<size_t>(it - upper.begin());
  };
  const size_t end = upper.size();

  // The net list: header and name lines between NET_NAME_START and NET_NAME_END.
  const std::string netListBroken = sjis("ＮＥＴリスト登録のところに間違いがあります");
  size_t i = findLine("NET_NAME_START", 0);
  if (i == end) {
    c.finding(netListBroken);
    return c.result;
  }
  std::vector<NetEntry> nets;
  bool closed = false;
  // Steps by pairs, so the end mark is looked for only where a header would stand. With
  // NET_NAME_START at 40 and two nets, the headers are at 41 and 43 and the end mark at 45.
  for (++i; i < end;) {
    if (upper[i] == "NET_NAME_END") {
      closed = true;
      break;
    }
    // Tested after the end mark: exactly kCheckMaxNets nets followed by the mark pass, one more
    // leaves closed false. So does a header on the file's last line, which has no name behind it.
    if (static_cast<int>(nets.size()) == kCheckMaxNets || i + 1 >= end) break;
    nets.push_back({lines[i], lines[i + 1]});
    i += 2;
  }
  if (!closed) {
    c.finding(netListBroken);
    return c.result;
  }

  // Each key is searched for from the top of the file, so the order of the keys is free.
  for (std::string_view key : kRequiredCommonKeys) {
    if (findLine(key, 0) == end)
      c.finding("<" + std::string(key) + sjis(">に関する設定がありません"));
  }

  for (const NetEntry& net : nets) {
    c.say("checking " + net.header + " : " + net.name + " .....");
    // zelk upper-cases the headers of the net list when it loads them, and the utility writes
    // section lines upper-cased: a header kept in lower case still has its section.
    const std::string header = toUpperAscii(net.header);
    const std::string sectionEnd = "CFG_END_" + header;
    const size_t start = findLine("CFG_START_" + header, 0);
    if (start == end) {
      c.finding(net.name + " : " + net.header + sjis(" に関する設定が見つかりません"));
      // A missing section is one finding; its keys are not reported one by one as well.
      continue;
    }
    for (std::string_view key : kRequiredNetKeys) {
      bool found = false;
      // Starts behind the section's start line and stops at this net's own end line, so the keys
      // may stand in any order between them.
      for (size_t k = start + 1; k < end && upper[k] != sectionEnd; ++k) {
        if (upper[k] == key) {
          found = true;
          break;
        }
      }
      if (!found)
        c.finding("[" + net.header + sjis("] の <") + std::string(key) + sjis(">に関する設定がありません"));
    }
    if (findLine(sectionEnd, 0) == end)
      c.finding("[" + net.header + sjis("] の <CFG_END>に関する設定がありません"));
  }
  return c.result;
}

} // namespace zelk
