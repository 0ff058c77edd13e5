// The cutter's observer on the program's screen: lines scroll on the full screen or come out as
// plain lines without a terminal; keys are read from the same console.
#pragma once
#include "logcut/observer.h"
#include "startup/context.h"

namespace zelk::app {

class ScreenCutObserver : public logcut::CutObserver {
public:
  explicit ScreenCutObserver(Context& ctx) : ctx_(ctx) {}

  void clear() override;
  void line(std::string_view text) override;
  void flush() override;
  bool shiftHeld() override;
  void waitForKey() override;
  void warning(const std::vector<std::string>& lines, bool waitForKey) override;
  bool positioned() override;
  void textAt(int column, int row, std::string_view text) override;
  void newFilesReady() override;
  void today(int& year, int& month, int& day) override;
  std::string timeOfDay() override;

private:
  Context& ctx_;
};

// The interactive cut of the current net on the screen; true when the run was refused or undone.
bool CutLogsOnScreen(Context& ctx);
// "zelk --cut" and "--again": the exit status of the run (logcut::RunBatchCut).
int BatchCutOnScreen(Context& ctx, bool again);

} // namespace zelk::app
