#include "cfgutil/cfgutil.h"

#include "netdb/cfgsection.h"
#include "platform/files.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace zelk {

namespace {

constexpr std::array<std::string_view, 26> kRequiredCommonKeys = {
    "PAD",      "FIND",    "SORT",      "TEXT",       "EDITOR",     "PAGER", "UP_DIR",
    "DOWN_DIR", "LZH_UT",  "BPS",       "UNKNOWN",    "YOUR_UP",    "RATE",  "NEWFILE",
    "FILELIST", "UPCHECK", "B_MAIL",    "UPPADCHECK", "MAILCUT",    "KTX",   "WTERM",
    "AIRCRAFT", "ID_MAIL", "MAILPOINT", "LOGWILD",    "FILEHEADER",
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

  netdb::CfgText text;
  ctx.lastError = netdb::ReadConfigText(ctx.configFile(), text);
  if (ctx.lastError != 0) {
    c.result.fileMissing = true;
    c.finding(ctx.configFile() + sjis(" が見つかりません"));
    return c.result;
  }
  if (!text.refused.empty()) {
    c.finding(text.refused);
    return c.result;
  }
  if (text.fromUtf8)
    c.say(sjis("ZELK.CFG は UTF-8 で保存されています (zelkcfg の設定メニューは Shift-JIS で保存します)"));
  const std::vector<std::string>& lines = text.lines;
  // Every comparison is made on the upper-cased line.
  std::vector<std::string> upper;
  upper.reserve(lines.size());
  for (const std::string& line : lines) upper.push_back(toUpperAscii(line));
  auto findLine = [&](std::string_view wanted, size_t from) -> size_t {
    auto it = std::find(upper.begin() + static_cast<long>(std::min(from, upper.size())), upper.end(), wanted);
    return static_cast<size_t>(it - upper.begin());
  };
  const size_t end = upper.size();

  // The net list: header and name lines between NET_NAME_START and NET_NAME_END.
  const std::string netListBroken = sjis("ＮＥＴリスト登録のところに間違いがあります");
  size_t i = findLine(netdb::kNetListStart, 0);
  if (i == end) {
    c.finding(netListBroken);
    return c.result;
  }
  std::vector<NetEntry> nets;
  bool closed = false;
  for (++i; i < end;) {
    if (upper[i] == netdb::kNetListEnd) {
      closed = true;
      break;
    }
    if (static_cast<int>(nets.size()) == kCheckMaxNets || i + 1 >= end) break;
    nets.push_back({lines[i], lines[i + 1]});
    i += 2;
  }
  if (!closed) {
    c.finding(netListBroken);
    return c.result;
  }

  for (std::string_view key : kRequiredCommonKeys) {
    if (findLine(key, 0) == end) c.finding("<" + std::string(key) + sjis(">に関する設定がありません"));
  }

  for (const NetEntry& net : nets) {
    c.say("checking " + net.header + " : " + net.name + " .....");
    // zelk upper-cases the headers of the net list when it loads them, and the utility writes
    // section lines upper-cased: a header kept in lower case still has its section. The
    // sections are read as zelk reads them (a later section of the net adds to the first).
    const netdb::NetSection section = netdb::ReadNetSection(lines, net.header);
    if (!section.found) {
      c.finding(net.name + " : " + net.header + sjis(" に関する設定が見つかりません"));
      continue;
    }
    for (std::string_view key : kRequiredNetKeys) {
      if (!section.last(key))
        c.finding("[" + net.header + sjis("] の <") + std::string(key) + sjis(">に関する設定がありません"));
    }
    if (section.unterminatedLine != 0)
      c.finding("[" + net.header + sjis("] の <CFG_END>に関する設定がありません"));
  }
  return c.result;
}

} // namespace zelk
