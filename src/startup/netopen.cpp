// Opening a net's database: one zelk at a time, and an interrupted run dealt with first.
#include "startup/startup.h"

#include "platform/sjis.h"
#include "platform/txn.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

#include <algorithm>

namespace zelk {

namespace {

// Deals with a journal left in dir, whose lock is held. "" or why the net may not be used.
std::string recover(Context& ctx, platform::DirLock& lock, const std::string& dir) {
  std::string report;
  // (Another net's directories are its own configuration's: its database directory only.)
  const std::vector<std::string> dirs =
      dir == ctx.settings.MAKE_DIR ? NetDirectories(ctx) : std::vector<std::string>{dir};
  const int rec = platform::recoverJournal(dir, report, dirs);
  if (rec != 0) {
    lock.release();
    return sjis("中断された切り出しを元に戻せません (エラー ") + numberText(rec) + "): " +
           platform::utf8ToSjis(report);
  }
  // What a killed rewrite left beside the net's files goes, now that no run of it is under way.
  for (const std::string& d : dirs) {
    std::vector<std::string> removed;
    (void)platform::removeLeftovers(d, removed); // a directory that cannot be listed keeps them
  }
  const size_t notes = report.find('\n');
  if (report.compare(0, notes, "committed") == 0)
    PrintLine(ctx.screen, sjis("中断された切り出しを完了しました: ") + dir);
  else if (!report.empty())
    PrintLine(ctx.screen, sjis("中断された切り出しを取り消しました: ") + dir);
  // An append that found text added since went after it: the user is told where.
  for (size_t at = notes; at != std::string::npos;) {
    const size_t next = report.find('\n', at + 1);
    PrintLine(ctx.screen, platform::utf8ToSjis(report.substr(at + 1, next == std::string::npos ? next : next - at - 1)));
    at = next;
  }
  return {};
}

// Locks dir with lock and deals with a journal left there. "" or why the net may not be used.
std::string lockAndRecover(Context& ctx, platform::DirLock& lock, const std::string& dir) {
  std::string holder;
  const int err = lock.acquire(dir, "zelk", holder);
  if (err == platform::kPathNotFound) return {}; // no database yet: the cut makes it, and locks then
  if (err == platform::kAccessError && !holder.empty())
    return sjis("このネットのデータベースは別の zelk が使用中です: ") + platform::utf8ToSjis(holder) +
           " (" + dir + ")";
  if (err != 0)
    return sjis("ロックファイルを作れません (エラー ") + numberText(err) + "): " + dir +
           std::string(platform::kLockName);
  return recover(ctx, lock, dir);
}

} // namespace

std::vector<std::string> NetDirectories(const Context& ctx) {
  const Settings& set = ctx.settings;
  std::vector<std::string> dirs = {set.MAKE_DIR, set.MAIL_DIR, set.PROF_DIR, set.HOSOKU, S_EN(set.TEXT, 2),
                                   S_EN(set.PAD, 2)};
  if (set.LISTOUT_DIR != "NONE") dirs.push_back(set.LISTOUT_DIR);
  std::sort(dirs.begin(), dirs.end());
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  return dirs;
}

std::string OpenNetDatabase(Context& ctx) {
  const std::string& dir = ctx.settings.MAKE_DIR;
  // Held already: a run of this process may have failed past its commit point since.
  if (ctx.netLock && ctx.netLock->held() && ctx.netLock->dir() == dir) return recover(ctx, *ctx.netLock, dir);
  if (!ctx.netLock) ctx.netLock = std::make_shared<platform::DirLock>();
  return lockAndRecover(ctx, *ctx.netLock, dir);
}

std::string OpenOtherNetDatabase(Context& ctx, platform::DirLock& lock, const std::string& dir) {
  if (ctx.netLock && ctx.netLock->held() && ctx.netLock->covers(dir)) return {};
  return lockAndRecover(ctx, lock, dir);
}

} // namespace zelk
