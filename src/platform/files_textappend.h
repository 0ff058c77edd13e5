// Appending to text files that the user also edits (the send-text file, the pads): an editor
// may leave the last line without its line end, and a line appended straight after it would
// fuse two host commands into one. Built on the File type only.
#pragma once
#include "platform/files.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelk::platform {

// Opens file for appending (creating it when missing) and, when it holds text whose last
// byte is no line end, writes CR LF first. 0 or the DOS error of the open or the write.
DosError openTextForAppend(File& file, std::string_view dosPath, Transaction* txn = nullptr);

// Appends lines (each ended with CR LF), with the same missing line end first, in one write.
// 0 or a DOS error.
DosError appendTextLines(std::string_view dosPath, const std::vector<std::string>& lines);

} // namespace zelk::platform
