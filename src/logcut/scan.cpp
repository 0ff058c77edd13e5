/*
 * Finds the lines of a log that start a section and passes control to the handler of each. ScanLog
 * builds a StartFilter from the table's prefixes, and the reader uses it to offer candidate lines;
 * the entries' full tests then decide. A handler reads on from the same LogReader and leaves its
 * stopping line in the shared string, where the entries after it in the table test it in turn.
 * Candidates that no entry took are checked for near misses.
 */
#include "logcut/records_cut.h"
#include "logcut/sections.h"

#include "textutil/textutil.h"

#include <algorithm>
#include <cstring>

namespace zelk::logcut {

namespace {

// The size check comes first because the subtraction would wrap around for a line shorter than
// tail.
bool endsWith(std::string_view line, std::string_view tail) {
  return line.size() >= tail.size() && line.substr(line.size() - tail.size()) == tail;
}
// Zero turns mail cutting on; with any other value the three mail tests fail and those sections
// are passed over.
bool mailCutOn(const RunState& run) { return run.ctx.settings.MAILCUT == 0; }

// The ASCII heads of the section starts; each is also the row's prefix in the table.
constexpr std::string_view kNewFileSearch = "  FILE:", kBoardFileList = "== FileList",
                           kFileBoardList = "== FileBoard List ==", kMessBoardList = "== MessBoard List ==",
                           kNetInfo = "== Net Inf", kReceivedMail = "Mail          (",
                           kSentMail = "MAIL to:", kProfile = "== Profile  ", kMessBoardHeader = "  Mess:",
                           kMessageRead = "Mes:", kAccessMemberList = "ID       Handle";

// The Japanese markers are converted once; the scanner tests every line of every log.
struct Markers {
  std::string searching = sjis("検索中");
  std::string mailStatus = "  " + sjis("== メール送信状況 ==");
  std::string fileName = sjis("ファイル名 : ");
  std::string memberList = sjis("ＩＤ") + "       " + sjis("ハンドル");
};
// Built at the first call and shared from then on by the tests and the table of starts.
const Markers& markers() {
  static const Markers m;
  return m;
}

// Both ends have to match. The filter knows just the head, so a line with the head but another
// ending is a candidate that this test still rejects.
bool isNewFileSearch(const RunState&, std::string_view l) {
  return beginsWith(l, kNewFileSearch) && endsWith(l, markers().searching);
}
bool isBoardFileList(const RunState&, std::string_view l) { return beginsWith(l, kBoardFileList); }
// The whole line must be equal, here and for the message-board list and the mail status, so one
// trailing blank makes the test fail. noteNearMiss counts such lines.
bool isFileBoardList(const RunState&, std::string_view l) { return l == kFileBoardList; }
bool isMessBoardList(const RunState&, std::string_view l) { return l == kMessBoardList; }
bool isNetInfo(const RunState&, std::string_view l) { return beginsWith(l, kNetInfo); }
bool isMailReadNotices(const RunState& r, std::string_view l) {
  return mailCutOn(r) && l == markers().mailStatus;
}
bool isReceivedMail(const RunState& r, std::string_view l) {
  return mailCutOn(r) && beginsWith(l, kReceivedMail);
}
bool isSentMail(const RunState& r, std::string_view l) { return mailCutOn(r) && beginsWith(l, kSentMail); }
bool isFileDescription(const RunState&, std::string_view l) { return beginsWith(l, markers().fileName); }
bool isProfile(const RunState&, std::string_view l) { return beginsWith(l, kProfile); }
bool isMessBoardHeader(const RunState&, std::string_view l) { return beginsWith(l, kMessBoardHeader); }
bool isMessageRead(const RunState&, std::string_view l) { return beginsWith(l, kMessageRead); }
bool isMemberList(const RunState&, std::string_view l) { return beginsWith(l, markers().memberList); }
bool isAccessMemberList(const RunState&, std::string_view l) { return beginsWith(l, kAccessMemberList); }

} // namespace

// The third member must be a true beginning of each line the test accepts, because the filter
// drops other lines before the test sees them. Order matters too: the line a handler stops at is
// tested by the entries further down, not by those above it.
const std::vector<SectionStart>& DefaultSectionStarts() {
  const Markers& m = markers();
  static const std::vector<SectionStart> starts{
      {"new-file search", isNewFileSearch, std::string(kNewFileSearch)},
      {"board file list", isBoardFileList, std::string(kBoardFileList)},
      {"file-board list", isFileBoardList, std::string(kFileBoardList)},
      {"message-board list", isMessBoardList, std::string(kMessBoardList)},
      {"net information", isNetInfo, std::string(kNetInfo)},
      {"mail read notices", isMailReadNotices, m.mailStatus},
      {"received mail", isReceivedMail, std::string(kReceivedMail)},
      {"sent mail", isSentMail, std::string(kSentMail)},
      {"file description", isFileDescription, m.fileName},
      {"profile", isProfile, std::string(kProfile)},
      {"message-board header", isMessBoardHeader, std::string(kMessBoardHeader)},
      {"message reading", isMessageRead, std::string(kMessageRead)},
      {"member list", isMemberList, m.memberList},
      {"access-log member list", isAccessMemberList, std::string(kAccessMemberList)},
  };
  return starts;
}

namespace {
// The caller guarantees at least width bytes. Unused bytes of the word stay zero, and a width of 0
// gives 0. Byte order does not matter, since both sides of a comparison are built here the same
// way.
std::uint64_t firstBytesOf(std::string_view bytes, size_t width) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes.data(), width);
  return word;
}
} // namespace

StartFilter::StartFilter(const SectionTable& table) {
  for (const SectionEntry& entry : table) {
    // An entry without a prefix could start on any line, so the filter then lets all lines
    // through.
    if (entry.prefix.empty()) {
      anyLine_ = true;
      continue;
    }
    // The cast keeps bytes above 0x7F, as in the Shift-JIS markers, from becoming negative
    // indexes.
    auto& heads = byFirstByte_[static_cast<unsigned char>(entry.prefix[0])];
    if (std::any_of(heads.begin(), heads.end(), [&](const Head& h) { return h.prefix == entry.prefix; }))
      continue;
    // The longest word that fits in the prefix: "== Profile  " compares 8 bytes, "  Mess:" with
    // its 7 bytes compares 4, and a prefix under 4 bytes skips the word compare.
    const size_t width = entry.prefix.size() >= 8 ? 8 : entry.prefix.size() >= 4 ? 4 : 0;
    heads.push_back({entry.prefix, firstBytesOf(entry.prefix, width), width});
  }
}

// Most lines of a log are chatter that shares at most its first byte or two with a head: one
// word compare turns them away.
bool StartFilter::mayStart(std::string_view line) const {
  if (anyLine_) return true;
  if (line.empty()) return false;
  for (const Head& head : byFirstByte_[static_cast<unsigned char>(line[0])]) {
    // Must precede the word compares: it ensures that the line has the 4 or 8 bytes they read.
    if (line.size() < head.prefix.size()) continue;
    if (head.width == 8 && firstBytesOf(line, 8) != head.word) continue;
    if (head.width == 4 && firstBytesOf(line, 4) != head.word) continue;
    // Equal words prove just the first 4 or 8 bytes, so the full prefix is still compared.
    if (line.compare(0, head.prefix.size(), head.prefix) == 0) return true;
  }
  return false;
}

// Judges a line of which perhaps only the beginning is known: 2 when it already holds a whole
// head, 1 when more bytes could still complete one, 0 when none can match. With the default starts
// "Me" gives 1, "Mes:12" gives 2 and "Max" gives 0.
int StartFilter::match(std::string_view start) const {
  if (anyLine_) return 2;
  if (start.empty()) return 1;
  bool beginning = false;
  for (const Head& head : byFirstByte_[static_cast<unsigned char>(start[0])]) {
    const size_t n = std::min(start.size(), head.prefix.size());
    if (start.compare(0, n, head.prefix, 0, n) != 0) continue;
    if (n == head.prefix.size()) return 2;
    // The search goes on, because another head in the same list may already be complete and give
    // 2.
    beginning = true;
  }
  return beginning ? 1 : 0;
}

namespace {
// A head with blanks after it, or one of the pieces of a line that a logger ended in CR alone,
// is no section but is counted, so that a log with only such lines is warned of.
void noteNearMiss(RunState& run, const SectionTable& table, std::string_view line) {
  // Without trailing blanks or a CR, the piece tested below would be the very line the table has
  // just refused. An empty line leaves here too, as npos + 1 is 0.
  if (line.find_last_not_of(' ') + 1 == line.size() && line.find('\r') == std::string_view::npos) return;
  for (size_t from = 0; from <= line.size();) {
    // Without a further CR the piece runs to the end of the line; from then becomes size + 1 and
    // ends the loop.
    const size_t cr = std::min(line.find('\r', from), line.size());
    std::string_view piece = line.substr(from, cr - from);
    // A piece of blanks alone becomes empty, since npos + 1 wraps to 0, and is not tested.
    piece = piece.substr(0, piece.find_last_not_of(' ') + 1);
    for (const SectionEntry& entry : table) {
      if (!piece.empty() && entry.test(run, piece)) {
        // One line counts once, however many of its pieces would start a section.
        ++run.nearMisses;
        return;
      }
    }
    from = cr + 1;
  }
}
} // namespace

// Returns false when the log ended inside a section, and true at the normal end or after a stop; a
// caller tells the latter two apart by run.stopped().
bool ScanLog(RunState& run, LogReader& log, const SectionTable& table) {
  const StartFilter filter(table);
  std::string line;
  while (log.nextCandidate(filter, line)) {
    const long cutBefore = run.sectionsCut;
    // The loop does not break after a handler: line now holds the text it stopped at, which may
    // itself start a section of a later entry.
    for (const SectionEntry& entry : table) {
      if (!entry.test(run, line)) continue;
      // Counted before the handler runs, so a section cut short by the end of the log counts as
      // well.
      ++run.sectionsCut;
      const bool goesOn = entry.handler(run, log, line);
      // Checked before goesOn, so a failed write returns true even if the log ended in the same
      // section.
      if (run.stopped()) return true; // a failed write: nothing more is cut
      if (!goesOn) return false;      // the log ended inside the section
    }
    if (run.sectionsCut == cutBefore) noteNearMiss(run, table, line);
  }
  return true;
}

} // namespace zelk::logcut
