// The section handlers of the log cutter, in the order the scanner tests them. Each has the
// SectionHandler signature of sections.h.
#pragma once
#include "logcut/sections.h"

namespace zelk::logcut {

// File database (filedb.cpp).
bool CutNewFileSearch(RunState& run, LogReader& log, std::string& line); // "  FILE:" ... "検索中"
bool CutBoardFileList(RunState& run, LogReader& log, std::string& line); // "== FileList"
bool CutFileBoardList(RunState& run, LogReader& log, std::string& line); // "== FileBoard List =="

// Boards, net information, members and profiles (boards.cpp, members.cpp, profiles.cpp).
bool CutMessBoardList(RunState& run, LogReader& log, std::string& line);    // "== MessBoard List =="
bool CutNetInfo(RunState& run, LogReader& log, std::string& line);          // "== Net Inf"
bool CutFileDescription(RunState& run, LogReader& log, std::string& line);  // "ファイル名 : "
bool CutProfiles(RunState& run, LogReader& log, std::string& line);         // "== Profile  "
bool UpdateMessBoard(RunState& run, LogReader& log, std::string& line);     // "  Mess:" (one line)
bool TrackHandles(RunState& run, LogReader& log, std::string& line);        // "Mes:"
bool CutMemberList(RunState& run, LogReader& log, std::string& line);       // "ＩＤ       ハンドル"
bool CutAccessMemberList(RunState& run, LogReader& log, std::string& line); // "ID       Handle"
// Member list export at the end of a run (LISTOUT_DIR not "NONE").
void WriteMemberExport(RunState& run);

// Mail (mail.cpp); called only with mail cut-out on.
bool CutMailReadNotices(RunState& run, LogReader& log, std::string& line); // "  == メール送信状況 =="
bool CutReceivedMail(RunState& run, LogReader& log, std::string& line);    // "Mail          ("
bool CutSentMail(RunState& run, LogReader& log, std::string& line);        // "MAIL to:"

// Sorting and de-duplicating one board list file (sort.cpp); path without extension.
void SortBoardList(RunState& run, const std::string& listPathWithoutExt);

} // namespace zelk::logcut
