// Inside the log cutter: the reader of one captured log, the state of one run, and the
// signature that every section handler shares. Not part of the subsystem's public face.
#pragma once
#include "platform/files.h"
#include "startup/context.h"

#include "logcut/logcut.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::logcut {

// Streams one captured log line by line (a line ends at LF after any run of CRs), optionally from a byte
// offset into the log's own bytes. A log that is UTF-8 (decided from its whole content) is read as Shift-JIS;
// terminal control sequences are removed from every line (logreader.cpp).
class StartFilter;

class LogReader {
public:
  int open(std::string_view dosPath, long startOffset = 0);
  // Reads the next line into line. Returns false when nothing was left to read.
  bool next(std::string& line);
  // Reads on to the next line that the filter lets through (as next would give it).
  bool nextCandidate(const StartFilter& filter, std::string& line);
  // True when the last read reached the end of the log (the DOS EOF test after a read).
  bool atEnd() const;
  long size() const;
  // The encoding the log was read in: "Shift-JIS" or "UTF-8".
  const char* encodingName() const;
  // Lines nextCandidate passed over that hold a section's head after a CR inside the line (a
  // logger that ends lines in CR alone).
  long headsAfterCr() const { return headsAfterCr_; }

private:
  // The next line as captured, without its line end (after a resume's partial character),
  // valid until the next read; clean when it holds no control byte.
  bool rawLine(std::string_view& raw, bool& clean);
  bool fetch();
  void cook(std::string_view raw, std::string& line) const;
  void noteHeadAfterCr(const StartFilter& filter, std::string_view line);

  platform::File file_;    // read block by block: a long log is never held whole
  std::string_view chunk_; // the rest of the block read last
  std::string carry_;      // a line that crossed a block's end
  bool chunkClean_ = true, utf8_ = false, skipContinuation_ = false;
  std::string head_; // the converted beginning of a UTF-8 line
  long headsAfterCr_ = 0;
};

// What the searches for a board compare in one held record (HeldIndex).
struct HeldBoardKey {
  std::string upperRecord; // the record upper-cased
  std::string upperName;   // the name in brackets, trimmed and upper-cased
  bool boardLine = false;
};

// A small record file of the database held whole in memory for a run: read at its first use,
// written back through the run's transaction at its end (records_cut.h).
struct HeldRecords {
  const char* name; // in MAKE_DIR
  bool loaded = false, dirty = false;
  std::string bytes = {};
  std::vector<HeldBoardKey> index = {}; // made by HeldIndex, cleared when bytes change
};

// What one run of the cutter shares between the dispatcher and the handlers.
struct RunState {
  RunState(Context& c, CutObserver& o, platform::Transaction* t = nullptr) : ctx(c), observer(o), txn(t) {}
  Context& ctx;
  CutObserver& observer; // told what the run does
  // Every change the run makes is staged in it; nullptr writes directly (a handler on its own).
  platform::Transaction* txn;

  std::array<bool, 256> touchedBoards{}; // board numbers 1..255 whose list file received lines
  bool fileBoardsChanged = false;
  bool messageBoardsChanged = false;
  long newFileEntries = 0;        // entries written to newfiles.zek in this run
  bool newFileListWanted = false; // NEWFILE or FILELIST: entries found go to newfiles.zek
  std::array<std::string, 17> sentMailHeaders;
  bool idTableTried = false; // idTable opened at its first use, or tried
  long sectionsCut = 0;      // handler calls of the scanner
  long nearMisses = 0;       // lines that would start a section without trailing blanks or CRs
  // ZELK.FBD and ZELK.MBD as the run has made them (records_cut.h): every file-list section
  // and every message-board header looks its board up in one of them.
  HeldRecords fileBoards{netdb::kFileBoardsFile};
  HeldRecords messageBoards{netdb::kMessageBoardsFile};

  // True once a change of the run failed: the scan stops, the run is undone.
  bool stopped() const;

  // Before the first entry of the run goes to newfiles.zek: the old list is moved aside to
  // newfiles.bak and an empty one made. A run that finds no entry leaves both as they are.
  // False when the list gets no entries this run (not wanted, or it could not be moved aside).
  bool newFileListReady();
  bool newFileListMovedAside() const { return newFileList_ == NewFileList::MovedAside; }

  // Tells the observer a line (plain scrolling output) and appends one to the cut-out log
  // ZELK_LOG.TXT; an empty view skips that side.
  void announce(std::string_view screenLine, std::string_view cutLogLine);
  // Only one side.
  void toScreen(std::string_view line);
  void toCutLog(std::string_view line);

  platform::File cutLog;  // ZELK_LOG.TXT, opened for appending by CutLogs
  platform::File idTable; // ZELK.VID, random access with 18-byte records, open for the run
  // Its handles, read whole at the first sender line and kept as the run writes them (every
  // message header asks for one); empty while not read.
  std::vector<std::string> idHandles;

private:
  enum class NewFileList { Untouched, MovedAside, Refused };
  NewFileList newFileList_ = NewFileList::Untouched;
};

// A section handler: line holds the first line of its section; it reads further lines from
// the log itself and returns with line holding the line at which the section ended (or the
// last line it read). It returns false when the end of the log was reached inside the section.
using SectionHandler = bool (*)(RunState& run, LogReader& log, std::string& line);

// ---- The scanner ---------------------------------------------------------------------------
// Whether a line starts a section (some rows also depend on the settings, e.g. mail cut-out).
using SectionTest = bool (*)(const RunState& run, std::string_view line);

struct SectionStart {
  const char* name;
  SectionTest test;
  // The bytes every line that passes the test begins with (empty: any line); lets the scanner
  // pass over most lines of a log without copying them or running the tests.
  std::string prefix = {};
};
// The fourteen section starts in the order they are tested (scan.cpp).
const std::vector<SectionStart>& DefaultSectionStarts();

struct SectionEntry {
  const char* name;
  SectionTest test;
  SectionHandler handler;
  std::string prefix = {}; // as in SectionStart
};
using SectionTable = std::vector<SectionEntry>;

// Whether a line may start a section of a table: one look at its first bytes.
class StartFilter {
public:
  explicit StartFilter(const SectionTable& table);
  bool mayStart(std::string_view line) const;
  // For the beginning of a line: 2 when it holds a whole head, 1 when it is the beginning of
  // one (the line's next bytes decide), 0 when no line beginning so can start a section.
  int match(std::string_view start) const;

private:
  struct Head {
    std::string_view prefix;
    std::uint64_t word = 0; // its first 8 or 4 bytes as one number (width 0: shorter than 4)
    size_t width = 0;
  };
  bool anyLine_ = false;
  std::array<std::vector<Head>, 256> byFirstByte_; // the prefixes, by first byte
};
// The section starts paired with their handlers of handlers.h (scan_table.cpp).
SectionTable DefaultSectionTable();

// Reads the log to its end. Each line is tested against the entries in order; after a
// handler returns, testing goes on with the entries after it, on the line the handler left.
// Returns false when the end of the log was reached inside a section.
bool ScanLog(RunState& run, LogReader& log, const SectionTable& table);

// What a run calls besides the scanner; tests replace them with fakes.
struct CutHooks {
  SectionTable sections;
  std::function<void(RunState&)> memberExport;                      // LISTOUT_DIR not "NONE"
  std::function<void(RunState&, const std::string&)> sortBoardList; // path without extension
};
CutHooks DefaultCutHooks(); // scan_table.cpp

struct CutOptions {
  bool batch = false; // no SHIFT read, no key waited for, no browser
  bool again = false; // as SHIFT held: reprocess the previous run's logs, no mail saved
};
CutSummary CutLogsWith(Context& ctx, CutObserver& observer, const CutHooks& hooks, const CutOptions& options);

} // namespace zelk::logcut
