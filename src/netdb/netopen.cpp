// Opening a net's database: one zelk at a time, and an interrupted run dealt with first.
#include "netdb/netopen.h"

#include "platform/files.h"
#include "platform/sjis.h"
#include "platform/txn.h"
#include "textutil/textutil.h"

namespace zelk::netdb {

namespace {

// Deals with a journal left in dir, whose lock is held.
OpenStatus recover(platform::DirLock& lock, const std::string& dir) {
  OpenStatus status;
  std::string report;
  const int rec = platform::recoverJournal(dir, report);
  if (rec != 0) {
    lock.release();
    status.refusal = sjis("中断された切り出しを元に戻せません (") + platform::dosErrorReason(rec) + "): " +
                     platform::utf8ToSjis(report);
  } else if (report == "committed") {
    status.notice = sjis("中断された切り出しを完了しました: ") + dir;
  } else if (!report.empty()) {
    status.notice = sjis("中断された切り出しを取り消しました: ") + dir;
  }
  return status;
}

} // namespace

OpenStatus openDatabase(platform::DirLock& lock, const std::string& dir) {
  if (lock.held() && lock.dir() == dir) return recover(lock, dir);
  std::string holder;
  const int err = lock.acquire(dir, "zelk", holder);
  if (err == platform::kPathNotFound) return {};
  if (err == platform::kAccessError && !holder.empty())
    return {sjis("このネットのデータベースは別の zelk が使用中です: ") + platform::utf8ToSjis(holder) + " (" +
                dir + ")",
            {}};
  if (err != 0)
    return {platform::fileFailureText(sjis("ロックファイルを作れません"), dir + std::string(platform::kLockName), err),
            {}};
  return recover(lock, dir);
}

} // namespace zelk::netdb
