// Opening a net's database: one zelk at a time, and an interrupted run dealt with first.
#include "startup/startup.h"

#include "platform/sjis.h"
#include "platform/txn.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

namespace zelk {

std::string OpenNetDatabase(Context& ctx) {
  const std::string& dir = ctx.settings.MAKE_DIR;
  if (ctx.netLock && ctx.netLock->held() && ctx.netLock->dir() == dir) return {};
  if (!ctx.netLock) ctx.netLock = std::make_shared<platform::DirLock>();
  std::string holder;
  const int err = ctx.netLock->acquire(dir, "zelk", holder);
  if (err == platform::kPathNotFound) return {}; // no database yet: the cut makes it, and locks then
  if (err == platform::kAccessError && !holder.empty())
    return sjis("このネットのデータベースは別の zelk が使用中です: ") + platform::utf8ToSjis(holder) +
           " (" + dir + ")";
  if (err != 0)
    return sjis("ロックファイルを作れません (エラー ") + numberText(err) + "): " + dir +
           std::string(platform::kLockName);
  std::string report;
  const int rec = platform::recoverJournal(dir, report);
  if (rec != 0) {
    ctx.netLock->release();
    return sjis("中断された切り出しを元に戻せません (エラー ") + numberText(rec) + "): " +
           platform::utf8ToSjis(report);
  }
  if (report == "committed")
    PrintLine(ctx.screen, sjis("中断された切り出しを完了しました: ") + dir);
  else if (!report.empty())
    PrintLine(ctx.screen, sjis("中断された切り出しを取り消しました: ") + dir);
  return {};
}

} // namespace zelk
