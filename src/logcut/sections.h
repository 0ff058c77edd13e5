// Inside the log cutter: the reader of one captured log, the state of one run, and the
// signature that every section handler shares. Not part of the subsystem's public face.
#pragma once
#include "platform/files.h"
#include "startup/context.h"

#include <array>
#include <string>
#include <string_view>

namespace zelk::logcut {

// Streams one captured log line by line (CR LF or lone LF), optionally from a byte offset.
class LogReader {
public:
  int open(std::string_view dosPath, long startOffset = 0);
  // Reads the next line into line. Returns false when nothing was left to read.
  bool next(std::string& line);
  // True when the last read reached the end of the log (the DOS EOF test after a read).
  bool atEnd() const;
  long size() const;

private:
  platform::File file_;
};

// What one run of the cutter shares between the dispatcher and the handlers.
struct RunState {
  explicit RunState(Context& c) : ctx(c) {}
  Context& ctx;

  std::array<bool, 256> touchedBoards{}; // board numbers 1..255 whose list file received lines
  bool fileBoardsChanged = false;
  bool messageBoardsChanged = false;
  long newFileEntries = 0;               // entries written to newfiles.zek in this run
  bool newFileListOpen = false;          // NEWFILE or FILELIST: newfiles.zek is being filled
  std::array<std::string, 17> sentMailHeaders;
  long idTableRecords = 0;               // record count of ZELK.VID at the start of the run

  // Prints a line at the console (as plain scrolling output) and appends one to the cut-out
  // log ZELK_LOG.TXT; an empty view skips that side.
  void announce(std::string_view screenLine, std::string_view cutLogLine);
  // Only one side.
  void toScreen(std::string_view line);
  void toCutLog(std::string_view line);

  platform::File cutLog; // ZELK_LOG.TXT, opened for appending by CutLogs
};

// A section handler: line holds the first line of its section; it reads further lines from
// the log itself and returns with line holding the line at which the section ended (or the
// last line it read). It returns false when the end of the log was reached inside the section.
using SectionHandler = bool (*)(RunState& run, LogReader& log, std::string& line);

} // namespace zelk::logcut
