// The check of the board lists against the download history.
#include "dlcheck/dlcheck.h"

#include "netdb/records.h"
#include "netdb/cfgsection.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "platform/txn.h"
#include "screen/screen.h"
#include "netdb/netdb.h"
#include "startup/startup.h"
#include "textutil/textutil.h"

#include <algorithm>
#include <vector>

namespace zelk::dlcheck {

namespace {

using netdb::kFileLineLength;

// The names a pattern expands to, without the pattern itself when nothing matched. Says so
// on the screen when the table could not hold them all.
std::vector<std::string> expand(Context& ctx, const std::string& pattern, bool& warned) {
  StringTable& table = ctx.fileNames;
  std::fill(table.begin(), table.end(), std::string());
  table[1] = pattern;
  int count = 1;
  if (ExpandPatterns(count, table)) {
    S_COLOR(ctx.screen, 2, 0);
    PrintLine(ctx.screen, pattern + sjis(" : ") + numberText(static_cast<long>(kMaxExpandedNames)) +
                              sjis(" 個を超えたファイルは処理していません"));
    S_COLOR(ctx.screen, 7, 0);
    warned = true;
  }
  std::vector<std::string> names;
  for (int i = 1; i <= count; ++i)
    if (table[static_cast<size_t>(i)].find('*') == std::string::npos)
      names.push_back(table[static_cast<size_t>(i)]);
  return names;
}

std::string netLine(const NetEntry& net, const std::string& what) {
  return net.header + " : " + net.name + what;
}

// One board list: flags for the files found in the index, then its download record file
// written anew from the flagged entries, both staged in the net's transaction. False when a
// file could not be read or written.
bool checkList(Context& ctx, HistoryIndex& index, const std::string& path, platform::Transaction& txn) {
  Screen& scr = ctx.screen;
  PrintLine(scr, "");
  Print(scr, "     " + path + " .....");
  std::string bytes;
  ctx.lastError = 0;
  if (int err = platform::readWholeFile(path, bytes, &txn); err != 0) {
    ctx.lastError = err;
    return false;
  }
  // Records as the file holds them; a short last record counts from half its length and is
  // filled with blanks only when it gets the flag.
  const long count = static_cast<long>((bytes.size() + kFileLineLength / 2) / kFileLineLength);
  // The unhandled entries are looked up together, then flagged.
  std::vector<netdb::FileLine> lines;
  std::vector<size_t> unhandled;
  std::vector<Download> files;
  Progress progress(scr, count);
  for (long r = 1; r <= count; ++r) {
    progress.step(r);
    const size_t offset = static_cast<size_t>(r - 1) * kFileLineLength;
    lines.push_back(netdb::FileLine::fromRecord(std::string_view(bytes).substr(offset, kFileLineLength)));
    if (lines.back().handled()) continue;
    unhandled.push_back(lines.size() - 1);
    files.push_back(ParseFileLine(lines.back().bytes()));
  }
  const std::vector<bool> found = index.lookUpAll(files);
  bool changed = false;
  for (size_t i = 0; i < unhandled.size(); ++i) {
    if (!found[i]) continue;
    netdb::FileLine& line = lines[unhandled[i]];
    line.setHandled(true);
    const size_t offset = unhandled[i] * kFileLineLength;
    if (bytes.size() < offset + kFileLineLength) bytes.resize(offset + kFileLineLength, ' ');
    bytes.replace(offset, kFileLineLength, line.bytes());
    changed = true;
  }
  std::string dwn;
  for (const netdb::FileLine& line : lines)
    if (line.handled()) dwn += trimRight(line.bytes()) + "\r\n";
  progress.finish();
  if (changed) {
    if (int err = platform::writeFileAtomic(path, bytes, &txn); err != 0) {
      ctx.lastError = err;
      return false;
    }
  }
  const std::string dwnPath =
      path.substr(0, path.size() - std::string_view(netdb::kBoardListExt).size()) + netdb::kDownloadRecordExt;
  // A record file that already holds exactly these lines is left alone: a check run again
  // without news then writes (and syncs) nothing.
  std::string old;
  if (!dwn.empty() && platform::readWholeFile(dwnPath, old, &txn) == 0 && old == dwn) return true;
  int err =
      dwn.empty() ? platform::deleteFiles(dwnPath, &txn) : platform::writeFileAtomic(dwnPath, dwn, &txn);
  if (err != 0) {
    ctx.lastError = err;
    return false;
  }
  return true;
}

void reportFailure(Context& ctx, const std::string& text) {
  Screen& scr = ctx.screen;
  PrintLine(scr, "");
  S_COLOR(scr, 2, 0);
  Print(scr, text);
  S_COLOR(scr, 7, 0);
}

// The board lists of one net in MAKE_DIR dir, flagged as one transaction: after a failed write
// or a crash the net's lists and record files are all as before, or all flagged. A list that
// cannot be read is skipped, as before. False when something went wrong (it is on the screen).
// netDirs: the net's directories a journal left in dir may name.
bool checkNet(Context& ctx, HistoryIndex& index, const std::string& dir,
              const std::vector<std::string>& netDirs, bool& warned) {
  // A net without lists (or without its directory yet) has nothing to write.
  const std::vector<std::string> lists = expand(ctx, dir + "*" + netdb::kBoardListExt, warned);
  if (lists.empty()) return true;
  // A run of this process that failed past its commit point is finished first.
  if (std::string finished; platform::recoverJournal(dir, finished, netDirs) != 0) {
    reportFailure(ctx,
                  sjis("中断した実行を片付けられません: ") +
                      (finished.empty() ? platform::hostPathText(dir + std::string(platform::kJournalName))
                                        : platform::utf8ToSjis(finished)));
    return false;
  }
  platform::Transaction txn(dir, ctx.faults.get());
  if (txn.begin() == 0) {
    for (const std::string& path : lists) {
      if (checkList(ctx, index, path, txn)) continue;
      if (txn.failed()) break; // nothing of this net will be written
      reportFailure(ctx, platform::fileFailureText(sjis("処理できませんでした"), path, ctx.lastError));
      warned = true;
    }
    if (!txn.failed()) txn.commit();
  }
  if (!txn.failed()) return true;
  const bool finishLater = txn.failedAfterCommitPoint();
  txn.rollback();
  reportFailure(ctx, (finishLater ? sjis("書き込みに失敗しました。次にこのネットを開くときに完了します: ")
                                  : sjis("書き込みに失敗したため、このネットのフラグは元のままです: ")) +
                         platform::utf8ToSjis(txn.failureText()));
  return false;
}

} // namespace

std::optional<std::string> ReadNetMakeDir(Context& ctx, std::string_view header) {
  netdb::CfgText text;
  if (int err = netdb::ReadConfigText(ctx.configFile(), text); err != 0) {
    ctx.lastError = err;
    return std::nullopt;
  }
  // Read as the net loader reads it: a later section wins; an unterminated one is not used.
  const netdb::NetSection section = netdb::ReadNetSection(text.lines, header);
  if (section.unterminatedLine != 0) return std::nullopt;
  const std::optional<std::string> makeDir = section.last("MAKE_DIR");
  if (!makeDir || netdb::ReadItemValue(*makeDir).empty()) return std::nullopt;
  return S_EN(netdb::ReadItemValue(*makeDir), 2);
}

void CheckDownloadHistory(Context& ctx) {
  Screen& scr = ctx.screen;
  ClearScreen(scr);
  ShowTitle(scr, ctx.net.name);
  S_COLOR(scr, 7, 0);
  Locate(scr, 2, 1, false);

  // The choice.
  static const std::string askQmv = sjis(" の.QMVﾌｧｲﾙの処理を行いますか (Y/[N]) ");
  std::vector<bool> selected(static_cast<size_t>(ctx.netCount) + 1, false);
  bool any = false;
  for (int n = 1; n <= ctx.netCount; ++n) {
    Print(scr, netLine(ctx.nets[static_cast<size_t>(n)], askQmv));
    std::string key;
    while ((key = InKey(scr)).empty()) {
    }
    key = toUpperAscii(key);
    if (key == keys::Esc) {
      ClearScreen(scr);
      return;
    }
    // Only a character that can stand on the screen is echoed.
    if (key[0] != '\0' && static_cast<unsigned char>(key[0]) >= 0x20 && key != "\x7f") Print(scr, key);
    PrintLine(scr, "");
    if (key == "Y") selected[static_cast<size_t>(n)] = any = true;
  }
  if (!any) {
    ClearScreen(scr);
    return;
  }

  // The index: the terminal histories, then the handled entries of every net.
  bool warned = false;
  Settings& s = ctx.settings;
  s.KTX = toUpperAscii(s.KTX);
  s.WTERM = toUpperAscii(s.WTERM);
  s.AIRCRAFT = toUpperAscii(s.AIRCRAFT);
  HistoryIndex index(ctx);
  warned |= !index.indexHistoryFile(s.KTX, HistoryKind::KTX);
  warned |= !index.indexHistoryFile(s.WTERM, HistoryKind::WTERM);
  warned |= !index.indexHistoryFile(s.AIRCRAFT, HistoryKind::AirCraft);

  static const std::string doDwn = sjis(" の.DWNﾌｧｲﾙの処理を行います");
  // Each net's MAKE_DIR, read from ZELK.CFG once for both passes.
  std::vector<std::optional<std::string>> dirs(static_cast<size_t>(ctx.netCount) + 1);
  for (int n = 1; n <= ctx.netCount; ++n) {
    const NetEntry& net = ctx.nets[static_cast<size_t>(n)];
    PrintLine(scr, netLine(net, doDwn));
    const std::optional<std::string>& dir = dirs[static_cast<size_t>(n)] = ReadNetMakeDir(ctx, net.header);
    if (!dir) continue;
    for (const std::string& path : expand(ctx, *dir + "*" + netdb::kDownloadRecordExt, warned))
      index.indexDwnFile(path);
  }

  // The flags of the chosen nets' board lists.
  static const std::string doQmv = sjis(" の.QMVﾌｧｲﾙの処理を行います");
  for (int n = 1; n <= ctx.netCount; ++n) {
    if (!selected[static_cast<size_t>(n)]) continue;
    const NetEntry& net = ctx.nets[static_cast<size_t>(n)];
    PrintLine(scr, "");
    Print(scr, netLine(net, doQmv));
    const std::optional<std::string>& dir = dirs[static_cast<size_t>(n)];
    if (!dir) continue;
    platform::DirLock lock; // the flags are written: no other zelk may have the net open
    if (std::string busy = OpenOtherNetDatabase(ctx, lock, *dir); !busy.empty()) {
      PrintLine(scr, busy);
      warned = true;
      continue;
    }
    // The current net's journal may name its pad and text directories; another net's is kept
    // to its database directory.
    const bool current = ctx.netLock && ctx.netLock->covers(*dir);
    if (!checkNet(ctx, index, *dir, current ? ctx.netDirectories() : std::vector<std::string>{*dir}, warned))
      warned = true;
  }
  PrintLine(scr, "");
  // What went wrong must not vanish with the net menu's redraw.
  if (warned) WaitAnyKey(scr);
}

} // namespace zelk::dlcheck
