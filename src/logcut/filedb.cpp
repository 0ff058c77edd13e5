// The file database: the file-board list ZELK.FBD, one board list file (.QMV) per file board
// and the new-file list newfiles.zek, filled from the host's file lists.
#include "logcut/handlers.h"
#include "logcut/records_cut.h"
#include "netdb/netdb.h"
#include "textutil/textutil.h"

namespace zelk::logcut {

namespace {

using platform::File;
using platform::OpenMode;

// Receives the entry lines of one section: the board's list file, the touched flag and, when
// asked, the new-file list.
class EntrySink {
public:
  EntrySink(RunState& run, int board) : run_(run), board_(board) {
    if (noteError(run.ctx, list_.open(boardListBase(run.ctx, board) + netdb::kBoardListExt, OpenMode::Random,
                                      kFileLineLength, run.txn)) == 0) {
      list_.bufferWrites(true); // a section appends many entries in a row
      listNext_ = list_.recordCount() + 1;
    }
  }

  // The collected records are written at the latest here; a failure is noted like any other.
  ~EntrySink() {
    if (list_.isOpen()) noteError(run_.ctx, list_.close());
    if (newFiles_.isOpen()) noteError(run_.ctx, newFiles_.close());
  }
  EntrySink(const EntrySink&) = delete;
  EntrySink& operator=(const EntrySink&) = delete;

  // Candidate records go to the new-file list with this board record.
  void alsoToNewFileList(const BoardRecord& board) {
    candidateBoard_ = board;
    if (!run_.newFileListReady()) return;
    if (noteError(run_.ctx, newFiles_.open(databaseFile(run_.ctx, netdb::kNewFilesList), OpenMode::Random,
                                           kCandidateRecordLength, run_.txn)) != 0) {
      newFiles_ = File();
      return;
    }
    newFiles_.bufferWrites(true);
    newNext_ = newFiles_.recordCount() + 1;
  }

  void take(const std::string& line) {
    FileLine entry = FileLine::fromLine(line);
    run_.toScreen(line);
    if (list_.isOpen() && noteError(run_.ctx, list_.writeRecord(listNext_, entry.bytes())) == 0 &&
        ++listNext_ && board_ >= 0 && board_ < static_cast<int>(run_.touchedBoards.size()))
      run_.touchedBoards[static_cast<size_t>(board_)] = true;
    if (newFiles_.isOpen()) {
      CandidateRecord c{candidateBoard_, entry};
      if (noteError(run_.ctx, newFiles_.writeRecord(newNext_, c.bytes())) == 0) {
        ++newNext_;
        ++run_.newFileEntries;
      }
    }
  }

private:
  RunState& run_;
  int board_;
  File list_;
  File newFiles_;
  long listNext_ = 1, newNext_ = 1; // the next record number of each file
  BoardRecord candidateBoard_;
};

// Reads on from the current line to the first file entry line. False when the log ended.
bool skipToFirstEntry(LogReader& log, std::string& line) {
  do {
    if (!nextSectionLine(log, line)) return false;
  } while (!FileLine::isEntryLine(line));
  return true;
}

// Finds the record of ZELK.FBD whose board name matches; count receives the record count.
bool findBoard(RunState& run, long& count, const std::string& name, bool boardLinesOnly, BoardRecord& found) {
  count = HeldCount(run.fileBoards);
  const std::vector<HeldBoardKey>& keys = HeldIndex(run.fileBoards);
  const std::string upperName = toUpperAscii(name);
  for (size_t i = 0; i < keys.size(); ++i) {
    if (boardLinesOnly && !keys[i].boardLine) continue;
    if (keys[i].upperName == upperName) {
      found = BoardRecord::fromRecord(HeldRecord(run.fileBoards, static_cast<long>(i) + 1));
      return true;
    }
  }
  return false;
}

} // namespace

bool CutNewFileSearch(RunState& run, LogReader& log, std::string& line) {
  Context& ctx = run.ctx;
  const std::string header = line;
  if (!nextSectionLine(log, line)) return false; // the line under the header

  const int board = parseBoardNumber(columns(header, 8, 10));
  EntrySink sink(run, board);

  if (ctx.settings.NEWFILE != 0) {
    if (Hold(run, run.fileBoards)) {
      const std::string name = trimRight(columns(header, 13, 20));
      BoardRecord rec;
      long count = 0;
      if (!findBoard(run, count, name, false, rec)) {
        rec = BoardRecord::makeFileBoard(name, columns(header, 8, 10), columns(header, 23, 54));
        PutHeld(run, run.fileBoards, count + 1, rec.bytes());
        run.fileBoardsChanged = true;
      }
      sink.alsoToNewFileList(rec);
    }
  }

  run.toScreen("");
  run.toScreen(header);
  if (!skipToFirstEntry(log, line)) return false;

  static const std::string newFiles = sjis("新着ファイル");
  for (;;) {
    if (FileLine::isEntryLine(line)) sink.take(line);
    if (!nextSectionLine(log, line)) return false;
    if (line.empty() || containsChar(line, newFiles)) return true;
  }
}

bool CutBoardFileList(RunState& run, LogReader& log, std::string& line) {
  Context& ctx = run.ctx;
  const std::string header = line;

  // The name runs from column 14 to the next blank, or to the end of the line without one.
  std::string name = fromColumn(header, 14);
  name = name.substr(0, name.find(' '));

  int board = 0;
  BoardRecord rec;
  bool found = false;
  long count = 0;
  if (Hold(run, run.fileBoards) && findBoard(run, count, name, true, rec)) {
    found = true;
    board = rec.number();
  }
  EntrySink sink(run, board);
  if (found && ctx.settings.FILELIST != 0) sink.alsoToNewFileList(rec);

  run.toScreen("");
  run.toScreen(header);
  if (!skipToFirstEntry(log, line)) return false;

  for (;;) {
    if (FileLine::isEntryLine(line)) sink.take(line);
    if (!nextSectionLine(log, line)) return false;
    if (beginsWith(line, "--------")) return true;
  }
}

} // namespace zelk::logcut
