/*
 * Reads and writes the three-line text that keeps a log's stamp, size and name; ReadLogState fills
 * a local copy first, so a failed open leaves the caller's state as it was.
 */
#include "logcut/logcut.h"

#include "platform/files.h"
#include "textutil/textutil.h"

namespace zelk::logcut {

int ReadLogState(std::string_view path, LogState& state, platform::Transaction* txn) {
  platform::File f;
  int err = f.open(path, platform::OpenMode::Input, 0, txn);
  if (err != 0) return err;
  // A short file keeps the defaults for the lines it lacks.
  LogState read;
  std::string line;
  if (f.readLine(line) == 0) {
    read.stamp = line;
    if (f.readLine(line) == 0) {
      long n = 0;
      // A line that is no number keeps the default size, and the name after it is still read.
      if (parseNumber(line, n)) read.size = n;
      if (f.readLine(line) == 0) read.name = line;
    }
  }
  state = read;
  return 0;
}

std::string LogStateText(const LogState& state) {
  return state.stamp + "\r\n " + numberText(state.size) + " \r\n" + state.name + "\r\n";
}

} // namespace zelk::logcut
