#include "logcut/logcut.h"
#include "logcut/sections.h"

namespace zelk::logcut {

CutSummary CutLogs(Context& ctx) { return CutLogsWith(ctx, DefaultCutHooks(), CutOptions{}); }

int RunBatchCut(Context& ctx, bool again) {
  CutOptions options;
  options.batch = true;
  options.again = again;
  const CutSummary summary = CutLogsWith(ctx, DefaultCutHooks(), options);
  return summary.stateFailed ? 1 : 0;
}

} // namespace zelk::logcut
