/*
 * Carries a log cut's output, key checks and clock queries to the console of the Context's screen,
 * and starts cuts with an observer that lives on the stack for just that call.
 */
#include "app/cutscreen.h"

#include "logcut/logcut.h"
#include "platform/console.h"
#include "screen/screen.h"

namespace zelk::app {

void ScreenCutObserver::clear() { ClearScreen(ctx_.screen); }

void ScreenCutObserver::line(std::string_view text) { PrintLine(ctx_.screen, text); }

void ScreenCutObserver::flush() { ctx_.screen.con.flush(); }

bool ScreenCutObserver::shiftHeld() {
  const bool held = ReadShiftState(ctx_.screen);
  // The result is dropped on purpose; the shift state was already saved above, so this call cannot
  // change the answer.
  InKey(ctx_.screen);
  return held;
}

void ScreenCutObserver::waitForKey() { WaitAnyKey(ctx_.screen); }

void ScreenCutObserver::warning(const std::vector<std::string>& lines, bool waitForKey) {
  Screen& scr = ctx_.screen;
  Beep(scr);
  for (const std::string& l : lines) PrintLine(scr, l);
  // Flushed before the wait below, which may last indefinitely, so the lines are not left pending
  // meanwhile.
  scr.con.flush();
  if (waitForKey) {
    // Polls without a pause until InKey returns something non-empty.
    while (InKey(scr).empty()) {
    }
  }
}

bool ScreenCutObserver::positioned() { return ctx_.screen.con.isInteractive(); }

void ScreenCutObserver::textAt(int column, int row, std::string_view text) {
  PrintAt(ctx_.screen, column, row, text);
}

void ScreenCutObserver::newFilesReady() { ctx_.commands().showNewFiles(ctx_); }

void ScreenCutObserver::today(int& year, int& month, int& day) { ctx_.screen.con.today(year, month, day); }

std::string ScreenCutObserver::timeOfDay() { return ctx_.screen.con.timeOfDay(); }

bool CutLogsOnScreen(Context& ctx) {
  ScreenCutObserver observer(ctx);
  // True means the cut failed, not that it succeeded.
  return logcut::CutLogs(ctx, observer).failed;
}

int BatchCutOnScreen(Context& ctx, bool again) {
  ScreenCutObserver observer(ctx);
  return logcut::RunBatchCut(ctx, observer, again);
}

} // namespace zelk::app
