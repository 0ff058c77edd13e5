// File-list browsing, the searches and the download pad.
#pragma once
#include "entrylist/entrylist.h"
#include "netdb/records.h"
#include "platform/files.h"
#include "startup/context.h"

#include <string>
#include <vector>

namespace zelk::filelist {

// The pad line of an entry: board name, blank, file number; blanks to column 20 (or a line
// end and 20 blanks when longer); "; ", the file name field, a blank, the comment.
// Without the final CR LF.
std::string PadLine(std::string_view boardName, const netdb::FileLine& line);

// Single-list form: the marked entries 1..count of the board list file become pad lines
// (download marks), download-record lines and handled flags, all together or (with a message
// naming the file that failed) none of them. recordFilePath is the board's ".DWN" file. marks
// is indexed by entry number.
// False when nothing was written (the failure shown): the marks are kept for another try.
bool WriteDownloadPad(Context& ctx, const std::string& listPath, int count, const netdb::BoardRecord& board,
                      const std::string& recordFilePath, std::vector<int>& marks);

// Candidate-list form: entries of several boards (160-byte candidate records), also together.
bool WriteDownloadPad(Context& ctx, platform::File& candidates, int count, std::vector<int>& marks);

// ---- File-list browser ----------------------------------------------------------------------
// Shows MAKE_DIR + "zesearch.zek" when it exists, else MAKE_DIR + "newfiles.zek" (160-byte
// candidate records) until the user leaves; marked entries go to the download pad; the search
// result list is deleted on leaving. Does nothing when neither list exists.
void FileListBrowser(Context& ctx);

// ---- Searches -------------------------------------------------------------------------------
// Moves the cursor of the page over the open list to the next (direction 1) or previous (-1)
// entry containing the search text (the page's list search, entrylist::SearchMatches); repeat 0
// asks for a new text on row 2. Leaves the screen for the caller to redraw.
void FindInList(Context& ctx, entrylist::ListState& ls, ListPage& page, int direction, int repeat);

// Searches the board list files of the file board under the file-board list's cursor
// (ctx.cursors.boardList in fileBoards), or of its whole group on a group line, for a typed
// text (mode 0) or for the member ID picked in the ID table browser (mode 1); the hits become
// MAKE_DIR + "zesearch.zek", browsed with FileListBrowser.
void GlobalSearch(Context& ctx, platform::File& fileBoards, int mode);

} // namespace zelk::filelist
