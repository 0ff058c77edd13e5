/*
 * Builds what a default cutter run calls: the section starts joined by position with their
 * handlers, plus the member export and the board list sort.
 */
#include "logcut/handlers.h"
#include "logcut/sections.h"

namespace zelk::logcut {

SectionTable DefaultSectionTable() {
  // Pairing goes by index alone, so this order must match DefaultSectionStarts(); a misplaced
  // handler would be given another section's lines.
  static const SectionHandler handlers[] = {
      CutNewFileSearch,   CutBoardFileList, CutFileBoardList, CutMessBoardList,    CutNetInfo,
      CutMailReadNotices, CutReceivedMail,  CutSentMail,      CutFileDescription,  CutProfiles,
      UpdateMessBoard,    TrackHandles,     CutMemberList,    CutAccessMemberList,
  };
  const auto& starts = DefaultSectionStarts();
  static_assert(std::size(handlers) == 14);
  SectionTable table;
  for (size_t i = 0; i < starts.size() && i < std::size(handlers); ++i)
    table.push_back({starts[i].name, starts[i].test, handlers[i], starts[i].prefix});
  return table;
}

CutHooks DefaultCutHooks() {
  CutHooks hooks;
  hooks.sections = DefaultSectionTable();
  hooks.memberExport = WriteMemberExport;
  hooks.sortBoardList = SortBoardList;
  return hooks;
}

} // namespace zelk::logcut
