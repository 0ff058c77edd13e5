// The log cutter: reads the current net's captured logs, cuts the host's screens out into the
// net's database, and remembers in ZELK.DAT how far it got.
#pragma once
#include "logcut/observer.h"
#include "netdb/records.h"
#include "platform/files.h"
#include "startup/context.h"

#include <cstdint>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::platform {
class Transaction;
}

namespace zelk::logcut {

// The database's records and rules, which the whole cutter writes by.
using netdb::BoardRecord;
using netdb::CandidateRecord;
using netdb::FileLine;
using netdb::HandleRecord;
using netdb::isSafeLogName;
using netdb::kBoardRecordLength;
using netdb::kCandidateRecordLength;
using netdb::kFileLineLength;
using netdb::kHandleRecordLength;
using netdb::kMaxBoardNumber;
using netdb::parseBoardNumber;
using netdb::writeHandle;

// ---- Running the cutter ------------------------------------------------------------------
struct CutSummary {
  std::string pattern;                                // the log pattern looked for
  std::vector<std::pair<std::string, long>> logsRead; // name, bytes read
  long sectionsCut = 0;                               // sections handed to a handler
  bool failed = false;                                // the run was refused or undone; failure says why
  std::string failure;
  int logsSelected = 0;      // logs read in this run
  int logsDeferred = 0;      // newer logs left for a later run (more than the table holds)
  long newFileEntries = 0;   // entries written to the new-file list
  bool stateWritten = false; // ZELK.DAT was rewritten
  bool stateFailed = false;  // logs were read but ZELK.DAT could not be rewritten
};

// Processes the logs of the current net (settings, net and send-text file already loaded),
// telling observer what it does. Interactive: asks whether SHIFT is held at the start, and says
// newFilesReady when new entries were found.
CutSummary CutLogs(Context& ctx, CutObserver& observer);

// The cutter without a browser, for "zelk --cut": plain progress output, no key is waited
// for; again = true reprocesses the previous run's logs as holding SHIFT does. New entries
// stay in the new-file list for the next interactive start. Ends with one line naming the
// logs read (or the pattern that found none). Returns the exit status (0 = ok, 1 = the run
// was refused or undone, or logs were read but the state file could not be rewritten).
int RunBatchCut(Context& ctx, CutObserver& observer, bool again);
std::string BatchClosingLine(const CutSummary& summary);

// ---- The log-processing state (ZELK.DAT) -------------------------------------------------
struct LogState {
  std::string stamp = "1980/01/01 00:00:00"; // date text, blank, time text
  long size = 0;                             // size of that log when last read
  std::string name = "ZELK.TMP";             // file name of that log, no directory
};

// Reads the three lines of a state file; returns the DOS error number (state untouched).
int ReadLogState(std::string_view path, LogState& state, platform::Transaction* txn = nullptr);
// The file's bytes: three CR LF lines, the size with one blank either side.
std::string LogStateText(const LogState& state);

// ---- Log selection by time stamp ---------------------------------------------------------
constexpr int kMaxSelectedLogs = 256;

struct LogSelection {
  std::vector<std::string> paths; // directory + name, in directory order
  std::string newestDate, newestTime, newestName;
  long sizeToStore = 0;
  int deferred = 0; // newer logs not taken because of the bound; a later run takes them
};

enum class FutureWarning { WaitForKey, NoWait };

// Selects the logs matching the patterns whose time stamp is later than the stored one, at
// most kMaxSelectedLogs (when there are more, the oldest are taken and the rest stay newer
// than the stamp stored after this run). Logs stamped after the console's clock are read but
// never become the newest; each gets WarnFutureTimestamp.
void SelectLogs(CutObserver& observer, const std::vector<std::string>& patterns, const LogState& stored,
                LogSelection& out, FutureWarning warning = FutureWarning::WaitForKey);

// One directory search in DOS style over platform::findFiles.
class DirSearch {
public:
  // False when nothing matches.
  bool FindFirstEntry(std::string_view pattern, std::string& name, std::string& date, std::string& time);
  bool FindNextEntry(std::string& name, std::string& date, std::string& time);

private:
  bool take(std::string& name, std::string& date, std::string& time);
  std::vector<std::string> names_, dates_, times_;
  size_t next_ = 0;
};

// "YYYY/MM/DD" and "hh:mm:ss" of packed DOS words.
std::string DosDateText(std::uint16_t dateWord);
std::string DosTimeText(std::uint16_t timeWord);
// Day number (1600-01-01 is day 1); an 8-character YY/MM/DD text gets its century in place.
long S_DATE(std::string& date);
// Seconds of the day; the text is normalised to hh:mm:ss in place.
double S_TIME(std::string& time);
// The path up to and including its last ":", "\" or "/" ("" when it has none).
std::string ParentDir(std::string_view path);
// Beeps and shows the warning for a log stamped in the future; waits for a key if asked.
void WarnFutureTimestamp(CutObserver& observer, std::string_view fileName,
                         FutureWarning warning = FutureWarning::WaitForKey);

} // namespace zelk::logcut
