#include "logcut/sections.h"

#include "screen/screen.h"

namespace zelk::logcut {

int LogReader::open(std::string_view dosPath, long startOffset) {
  if (file_.isOpen()) file_.close();
  int err = file_.open(dosPath, platform::OpenMode::Input);
  if (err != 0) return err;
  if (startOffset > 0) {
    err = file_.seek(startOffset);
    if (err != 0) file_.close();
  }
  return err;
}

bool LogReader::next(std::string& line) {
  if (!file_.isOpen()) return false;
  return file_.readLine(line) == 0;
}

bool LogReader::atEnd() const { return !file_.isOpen() || file_.atEnd(); }

long LogReader::size() const { return file_.isOpen() ? file_.size() : 0; }

void RunState::announce(std::string_view screenLine, std::string_view cutLogLine) {
  if (!screenLine.empty()) toScreen(screenLine);
  if (!cutLogLine.empty()) toCutLog(cutLogLine);
}

void RunState::toScreen(std::string_view line) { PrintLine(ctx.screen, line); }

// The cut-out log is a record for the user; a failed write must not stop the run.
void RunState::toCutLog(std::string_view line) {
  if (cutLog.isOpen()) cutLog.writeLine(line);
}

} // namespace zelk::logcut
