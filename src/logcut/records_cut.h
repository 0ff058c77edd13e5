// Helpers shared by the section handlers that write the net's database files: reading the
// next line of a section, the host's menu prompts, and the database file names.
#pragma once
#include "netdb/records.h"
#include "logcut/sections.h"

#include <string>
#include <string_view>

namespace zelk::logcut {

// Reads the next line of a section. False when the log has ended: either nothing was left, or
// the line read was the last one of the log, which a section does not keep.
bool nextSectionLine(LogReader& log, std::string& line);

bool beginsWith(std::string_view line, std::string_view head);
// "【" ... "】メイン" and "〔" ... "〕メイン".
bool isMainMenuPrompt(std::string_view line);
bool isSubMenuPrompt(std::string_view line);
// Bytes from..to (1-based, inclusive) of a line; shorter when the line is shorter.
std::string columns(std::string_view line, size_t from, size_t to);
// The rest of the line from column from.
std::string fromColumn(std::string_view line, size_t from);
// text padded with blanks so that what follows starts at column col (at least one blank
// when text already reaches it).
std::string padToColumn(std::string_view text, size_t col);

// Files of the database directory (MAKE_DIR).
std::string databaseFile(const Context& ctx, std::string_view name);
// MAKE_DIR + net ID header + the board number as four digits, without extension.
std::string boardListBase(const Context& ctx, int board);

// The handle of record n of the ID table vid, and writing one (netdb::writeHandle): for the
// run's own table through its copy of the handles (RunState::idHandles), read whole at the
// first use and kept in step with what the run writes; any other table record by record.
std::string HandleAt(RunState& run, platform::File& vid, long n);
int PutHandle(RunState& run, platform::File& vid, long n, std::string_view handle);

// Stores a DOS error number as the last-error number; passes it on.
int noteError(Context& ctx, int err);

// A held record file of 80-byte board records (RunState): opened as a record file at the first
// use, which also makes an empty one where there is none. False when it cannot be read (noted).
// A handler called on its own (no transaction) reads the file each time and writes at once.
bool Hold(RunState& run, HeldRecords& held);
// Record count and record n as a record file gives them: a short last record counts from half
// a record on, blanks past the end.
long HeldCount(const HeldRecords& held);
std::string HeldRecord(const HeldRecords& held, long n);
// The keys of every held record, made at the first search after a change: each section of a
// file list and each message header searches the boards, few change them.
const std::vector<HeldBoardKey>& HeldIndex(HeldRecords& held);
// Writes record n the way a record file does: blanks fill a gap.
void PutHeld(RunState& run, HeldRecords& held, long n, std::string_view record);
// Writes the file back when the run changed it (the end of the run, or before it is replaced).
void WriteHeld(RunState& run, HeldRecords& held);

// The ID table the run keeps open, or one opened into local when the run has none (a handler
// called on its own); ok tells whether it is usable.
platform::File& IdTableFor(RunState& run, platform::File& local, bool& ok);

} // namespace zelk::logcut
