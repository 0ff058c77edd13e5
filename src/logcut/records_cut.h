// Helpers shared by the section handlers that write the net's database files: reading the
// next line of a section, the host's menu prompts, and the database file names.
#pragma once
#include "logcut/records.h"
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

// Stores a DOS error number as the last-error number; passes it on.
int noteError(Context& ctx, int err);

// The ID table the run keeps open, or one opened into local when the run has none (a handler
// called on its own); ok tells whether it is usable.
platform::File& IdTableFor(RunState& run, platform::File& local, bool& ok);

} // namespace zelk::logcut
