// Supplementary files (HOSOKU + base name + ".ﾎｿｸ"): the description screen of a file offered
// for download, cut out of the log.
#include "logcut/handlers.h"
#include "logcut/records_cut.h"
#include "netdb/netdb.h"
#include "textutil/textutil.h"

namespace zelk::logcut {

namespace {

struct Markers {
  std::string expectedTime = sjis("予想時間");
  std::string remainingTime = sjis("残り時間");
  std::string downloading = sjis("ダウンしま");
  std::string deleting = sjis("削除");
  std::string thisIs = sjis("これで");
  std::string isThisOk = sjis("これでいい");
  std::string ctrlX = sjis("Ctrl-X で中断");
  std::string alias = sjis("エイリアス");
  std::string isAlias = sjis("このファイルはエイリアスです");
  std::string batchRegister = sjis("バッチ登録");
  std::string batchAdd = sjis("バッチに追");
};
const Markers& markers() {
  static const Markers m;
  return m;
}

// The seventh line tells a download description from the other screens that start alike.
bool endsBeforeWriting(std::string_view l7) {
  const Markers& m = markers();
  return beginsWith(l7, m.downloading) || beginsWith(l7, m.deleting) || beginsWith(l7, m.thisIs) ||
         containsChar(l7, m.ctrlX) || columns(l7, 15, 24) == m.alias;
}

bool completesDescription(std::string_view x) {
  const Markers& m = markers();
  return beginsWith(x, m.batchRegister) || beginsWith(x, m.downloading) || beginsWith(x, m.batchAdd) ||
         containsChar(x, m.ctrlX) || isMainMenuPrompt(x) || isSubMenuPrompt(x);
}

bool discardsDescription(std::string_view x) {
  const Markers& m = markers();
  return beginsWith(x, m.deleting) || beginsWith(x, m.isThisOk) || beginsWith(x, m.isAlias);
}

void announceKept(RunState& run, const std::string& file) {
  static const std::string screenHead = sjis("●Cut : "), screenTail = sjis("●");
  static const std::string logHead = sjis("●補足ファイル : "), logTail = sjis(" 切りだし●");
  run.announce(screenHead + file + screenTail, logHead + file + logTail);
}

} // namespace

bool CutFileDescription(RunState& run, LogReader& log, std::string& line) {
  Context& ctx = run.ctx;
  const std::string header = line;
  std::string name = fromColumn(header, 14), base, ext;
  S_FDEV(base, ext, name);

  std::string l[8];
  for (int i = 1; i <= 4; ++i)
    if (!nextSectionLine(log, l[i])) return false;
  line = l[4];
  if (!beginsWith(l[3], markers().expectedTime) || !beginsWith(l[4], markers().remainingTime)) return true;
  for (int i = 5; i <= 7; ++i) {
    if (!nextSectionLine(log, l[i])) return false;
    line = l[i];
  }
  if (endsBeforeWriting(l[7])) return true;

  // A name that would leave the directory still owns its section: the description runs to its
  // end as any other (its body is no host screen), only nothing is written for it, and that is
  // said. Characters a file name cannot hold are escaped (SupplementFileName), never dropped.
  const std::string file = netdb::SupplementFileName(base);
  const bool safeName = isSafeLogName(base);
  if (!safeName) {
    static const std::string why = sjis("×補足ファイルを作れない名前なので切り出しません : ");
    run.announce(why + name, why + name);
  }

  // The description is written beside an older file of the same name and replaces it only
  // once it is complete; a screen that turns out to be something else leaves the old one.
  platform::AtomicFile out;
  bool ok = safeName;
  if (ok && noteError(ctx, out.open(ctx.settings.HOSOKU + file, run.txn)) != 0) {
    ok = false;
    static const std::string why = sjis("×補足ファイルを作れません : ");
    run.announce(why + file, why + file);
  }
  auto write = [&](std::string_view text) {
    if (ok) ok = noteError(ctx, out.writeLine(text)) == 0;
  };
  write(l[5]);
  write(header);
  write(l[1]);
  write(l[2]);
  write(l[5]);
  write("");
  write(l[7]);

  for (;;) {
    const bool got = log.next(line);
    if (got && completesDescription(line)) break;
    if (got && discardsDescription(line)) return true;
    if (!got || log.atEnd()) {
      if (ok && noteError(ctx, out.commit()) == 0) announceKept(run, file);
      return false;
    }
    write(line);
  }
  if (ok && noteError(ctx, out.commit()) == 0) announceKept(run, file);
  return true;
}

} // namespace zelk::logcut
