// The file-board list screen and the pad paths of the current net.
#pragma once
#include "netdb/records.h"
#include "platform/files.h"
#include "startup/context.h"

#include <string>
#include <string_view>

namespace zelk::members {

// Shows the net's file-board list (ZELK.FBD, open in fbd) as a list page with the member
// commands; returns the path of the chosen board list file, or "__NET__" for another net.
std::string FileBoardListScreen(Context& ctx, platform::File& fbd);

// Record k of a board-record file (ZELK.FBD, ZELK.MBD); blanks when it cannot be read.
netdb::BoardRecord ReadBoard(platform::File& boards, long k);

// The board list file of a board line: the board's number as BoardRecord::number reads it, so
// that a line without a number in 0..2500 names board 0's list, where the cutter puts its entries.
std::string boardListPath(const Context& ctx, const netdb::BoardRecord& board);

// The entry records of a board list file, for the walks over many lists (the global search, the
// duplicate check): the list is read whole and only for reading, not one read per record. As
// the record counts of the files are rounded, a last record of at least half the length counts,
// blank-filled.
class BoardListReader {
public:
  // 0 or the DOS error (53 when there is no such list).
  int open(const std::string& path);
  // The next record, valid until the next call; false after the last.
  bool next(std::string_view& record);

private:
  std::string bytes_, last_; // the list; its short last record filled
  size_t at_ = 0;
};

// The download and upload pads of the current net: S_EN(PAD, 2) + log-file header + "_D.PAD"
// or "_U.PAD".
std::string DownloadPadPathFor(const Context& ctx);
std::string UploadPadPathFor(const Context& ctx);

} // namespace zelk::members
