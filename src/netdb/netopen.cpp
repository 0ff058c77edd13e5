// Opening a net's database: one zelk at a time, and an interrupted run dealt with first.
#include "netdb/netopen.h"

#include "platform/files.h"
#include "platform/sjis.h"
#include "platform/txn.h"
#include "textutil/textutil.h"

namespace zelk::netdb {

namespace {

// Deals with a journal left in dir, whose lock is held; with justLocked, also with what killed
// rewrites left in netDirs before the lock was taken (no zelk of this net can leave more while
// it is held).
OpenStatus recover(platform::DirLock& lock, const std::string& dir, const std::vector<std::string>& netDirs,
                   bool justLocked) {
  OpenStatus status;
  std::string report;
  const int rec = platform::recoverJournal(dir, report, netDirs);
  if (rec != 0) {
    lock.release();
    status.refusal = sjis("中断された切り出しを元に戻せません (") + platform::dosErrorReason(rec) +
                     "): " + platform::utf8ToSjis(report);
    return status;
  }
  // What a killed rewrite left beside the net's files goes, now that no run of it is under way.
  // Not again at each later open of a held net: the listings cost most where directories are large.
  if (justLocked) {
    for (const std::string& d : netDirs) {
      std::vector<std::string> removed;
      (void)platform::removeLeftovers(d, removed); // a directory that cannot be listed keeps them
    }
  }
  const size_t notes = report.find('\n');
  if (report.compare(0, notes, "committed") == 0)
    status.notice = sjis("中断された切り出しを完了しました: ") + platform::hostPathText(dir);
  else if (!report.empty())
    status.notice = sjis("中断された切り出しを取り消しました: ") + platform::hostPathText(dir);
  // An append that found text added since went after it: the user is told where.
  for (size_t at = notes; at != std::string::npos;) {
    const size_t next = report.find('\n', at + 1);
    status.appendNotes.push_back(
        platform::utf8ToSjis(report.substr(at + 1, next == std::string::npos ? next : next - at - 1)));
    at = next;
  }
  return status;
}

} // namespace

OpenStatus openDatabase(platform::DirLock& lock, const std::string& dir,
                        const std::vector<std::string>& netDirs) {
  if (lock.held() && lock.dir() == dir) return recover(lock, dir, netDirs, false);
  std::string holder;
  const int err = lock.acquire(dir, "zelk", holder);
  if (err == platform::kPathNotFound) return {};
  OpenStatus refused;
  if (err == platform::kAccessError && !holder.empty())
    refused.refusal = sjis("このネットのデータベースは別の zelk が使用中です: ") +
                      platform::utf8ToSjis(holder) + " (" + platform::hostPathText(dir) + ")";
  else if (err != 0)
    refused.refusal = platform::fileFailureText(sjis("ロックファイルを作れません"),
                                                dir + std::string(platform::kLockName), err);
  if (!refused.ok()) return refused;
  return recover(lock, dir, netDirs, true);
}

} // namespace zelk::netdb
