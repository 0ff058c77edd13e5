#include "logcut/sections.h"

#include "textutil/textutil.h"


namespace zelk::logcut {

namespace {

bool beginsWith(std::string_view line, std::string_view head) {
  return line.substr(0, head.size()) == head;
}
bool endsWith(std::string_view line, std::string_view tail) {
  return line.size() >= tail.size() && line.substr(line.size() - tail.size()) == tail;
}
bool mailCutOn(const RunState& run) { return run.ctx.settings.MAILCUT == 0; }

// The Japanese markers are converted once; the scanner tests every line of every log.
struct Markers {
  std::string searching = sjis("検索中");
  std::string mailStatus = "  " + sjis("== メール送信状況 ==");
  std::string fileName = sjis("ファイル名 : ");
  std::string memberList = sjis("ＩＤ") + "       " + sjis("ハンドル");
};
const Markers& markers() {
  static const Markers m;
  return m;
}

bool isNewFileSearch(const RunState&, std::string_view l) {
  return beginsWith(l, "  FILE:") && endsWith(l, markers().searching);
}
bool isBoardFileList(const RunState&, std::string_view l) { return beginsWith(l, "== FileList"); }
bool isFileBoardList(const RunState&, std::string_view l) { return l == "== FileBoard List =="; }
bool isMessBoardList(const RunState&, std::string_view l) { return l == "== MessBoard List =="; }
bool isNetInfo(const RunState&, std::string_view l) { return beginsWith(l, "== Net Inf"); }
bool isMailReadNotices(const RunState& r, std::string_view l) {
  return mailCutOn(r) && l == markers().mailStatus;
}
bool isReceivedMail(const RunState& r, std::string_view l) {
  return mailCutOn(r) && beginsWith(l, "Mail          (");
}
bool isSentMail(const RunState& r, std::string_view l) {
  return mailCutOn(r) && beginsWith(l, "MAIL to:");
}
bool isFileDescription(const RunState&, std::string_view l) {
  return beginsWith(l, markers().fileName);
}
bool isProfile(const RunState&, std::string_view l) { return beginsWith(l, "== Profile  "); }
bool isMessBoardHeader(const RunState&, std::string_view l) { return beginsWith(l, "  Mess:"); }
bool isMessageRead(const RunState&, std::string_view l) { return beginsWith(l, "Mes:"); }
bool isMemberList(const RunState&, std::string_view l) {
  return beginsWith(l, markers().memberList);
}
bool isAccessMemberList(const RunState&, std::string_view l) {
  return beginsWith(l, "ID       Handle");
}

} // namespace

const std::vector<SectionStart>& DefaultSectionStarts() {
  static const std::vector<SectionStart> starts{
      {"new-file search", isNewFileSearch, " "},
      {"board file list", isBoardFileList, "="},
      {"file-board list", isFileBoardList, "="},
      {"message-board list", isMessBoardList, "="},
      {"net information", isNetInfo, "="},
      {"mail read notices", isMailReadNotices, " "},
      {"received mail", isReceivedMail, "M"},
      {"sent mail", isSentMail, "M"},
      {"file description", isFileDescription, "\x83"}, // the lead byte of "フ"
      {"profile", isProfile, "="},
      {"message-board header", isMessBoardHeader, " "},
      {"message reading", isMessageRead, "M"},
      {"member list", isMemberList, "\x82"}, // the lead byte of "Ｉ"
      {"access-log member list", isAccessMemberList, "I"},
  };
  return starts;
}

bool ScanLog(RunState& run, LogReader& log, const SectionTable& table) {
  // Which first bytes can start any section of this table.
  bool anyLine = false;
  bool mayStart[256] = {};
  for (const SectionEntry& entry : table) {
    if (entry.firstBytes == nullptr) anyLine = true;
    else
      for (const char* b = entry.firstBytes; *b; ++b) mayStart[static_cast<unsigned char>(*b)] = true;
  }
  std::string line;
  while (log.next(line)) {
    if (!anyLine && (line.empty() || !mayStart[static_cast<unsigned char>(line[0])])) continue;
    for (const SectionEntry& entry : table) {
      if (!entry.test(run, line)) continue;
      ++run.sectionsCut;
      const bool goesOn = entry.handler(run, log, line);
      if (run.stopped()) return true; // a failed write: nothing more is cut
      if (!goesOn) return false;      // the log ended inside the section
    }
  }
  return true;
}

} // namespace zelk::logcut
