// File-list browsing and the download pad.
#pragma once
#include "logcut/records.h"
#include "platform/files.h"
#include "startup/context.h"

#include <string>
#include <vector>

namespace zelk::filelist {

// The pad line of an entry: board name, blank, file number; blanks to column 20 (or a line
// end and 20 blanks when longer); "; ", the file name field, a blank, the comment.
// Without the final CR LF.
std::string PadLine(std::string_view boardName, const logcut::FileLine& line);

// Single-list form: the marked entries 1..count of the open board list file become pad lines
// (download marks), download-record lines and handled flags. recordFilePath is the board's
// ".DWN" file. marks is indexed by entry number.
void WriteDownloadPad(Context& ctx, platform::File& boardList, int count,
                      const logcut::BoardRecord& board, const std::string& recordFilePath,
                      std::vector<int>& marks);

// Candidate-list form: entries of several boards (160-byte candidate records).
void WriteDownloadPad(Context& ctx, platform::File& candidates, int count, std::vector<int>& marks);

} // namespace zelk::filelist
