/*
 * Cuts the logs with the default hooks, interactively or as a batch that ends in one summary line
 * and an exit status.
 */
#include "logcut/logcut.h"
#include "logcut/sections.h"

#include "textutil/textutil.h"

namespace zelk::logcut {

CutSummary CutLogs(Context& ctx, CutObserver& observer) {
  return CutLogsWith(ctx, observer, DefaultCutHooks(), CutOptions{});
}

// The one line that closes a batch run: what was read and cut, or what no log matched.
std::string BatchClosingLine(const CutSummary& summary) {
  if (summary.logsRead.empty()) return sjis("新しいログはありません (") + summary.pattern + ")";
  std::string line = sjis("切り出し終了:");
  for (size_t i = 0; i < summary.logsRead.size(); ++i) {
    line += i == 0 ? " " : ", ";
    // Counts only bytes past the resume offset: a log resumed at 1000 and now 1500 long shows 500.
    line += summary.logsRead[i].first + " " + numberText(summary.logsRead[i].second) + sjis(" バイト");
  }
  return line + sjis("、セクション ") + numberText(summary.sectionsCut) + sjis(" 個");
}

int RunBatchCut(Context& ctx, CutObserver& observer, bool again) {
  CutOptions options;
  // In batch a held SHIFT is ignored, so only again rereads the previous logs.
  options.batch = true;
  options.again = again;
  const CutSummary summary = CutLogsWith(ctx, observer, DefaultCutHooks(), options);
  // The failure text is already on the observer.
  if (summary.failed) return 1;
  observer.line(BatchClosingLine(summary));
  observer.flush();
  return summary.stateFailed ? 1 : 0;
}

} // namespace zelk::logcut
