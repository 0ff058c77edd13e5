// What the cutter tells and asks while it runs. The cutter never draws: the program shows this
// on its screen (or as plain lines without a terminal), a test may record it.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zelk::logcut {

class CutObserver {
public:
  virtual ~CutObserver() = default;

  // A fresh page for what follows.
  virtual void clear() = 0;
  // One line of the run's scrolling output.
  virtual void line(std::string_view text) = 0;
  // Makes what was said so far visible.
  virtual void flush() = 0;
  // The SHIFT question at the start of an interactive run: true when SHIFT is held (the
  // previous run's logs are read again). A key typed ahead is dropped with it.
  virtual bool shiftHeld() = 0;
  // Until the user has read what was said (a run that did not happen).
  virtual void waitForKey() = 0;
  // A warning: a beep and its lines; with waitForKey, until a key is pressed.
  virtual void warning(const std::vector<std::string>& lines, bool waitForKey) = 0;
  // Whether texts can stand at fixed places (a full screen, not plain lines), and one such text
  // at a 1-based column and row.
  virtual bool positioned() = 0;
  virtual void textAt(int column, int row, std::string_view text) = 0;
  // The run is done and brought new entries to the new-file list (interactive runs only).
  virtual void newFilesReady() = 0;
  // The console's clock: a log stamped after it is "in the future".
  virtual void today(int& year, int& month, int& day) = 0;
  virtual std::string timeOfDay() = 0;
};

} // namespace zelk::logcut
