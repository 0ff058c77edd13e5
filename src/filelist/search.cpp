// The searches: a text within the shown board list, and a text over the board list files of
// one board or a whole group of boards into the search result list.
#include "filelist/filelist.h"

#include "members/boardlist.h"
#include "members/members.h"
#include "screen/screen.h"
#include "netdb/netdb.h"
#include "textutil/textutil.h"

namespace zelk::filelist {

using netdb::BoardRecord;
using netdb::CandidateRecord;
using netdb::FileLine;

namespace {

const std::string kNotFoundPadding(60, ' ');

// Row 2's search prompt with the last search text to edit; true with a text to search.
bool askSearchText(Context& ctx, bool clearRow) {
  Screen& scr = ctx.screen;
  SearchTexts& texts = ctx.searchTexts;
  S_COLOR(scr, 7, 0);
  Locate(scr, 2, 1, false);
  Print(scr, sjis("文字列 ＝") + (clearRow ? std::string(70, ' ') : std::string()));
  std::string text =
      AskField(scr, 11, 2, 40, texts.last, static_cast<int>(texts.last.size()) + 1).value_or("");
  if (text.empty()) return false;
  texts.current = text;
  return true;
}

// The parts of an entry record the global search looks at, as one text: the base name (columns
// 6-13) and columns 18-80 (the "." and the extension are left out).
bool globalSearchMatches(entrylist::SearchPattern& pattern, std::string_view record) {
  return pattern.matches(record.substr(5, 8), record.substr(17));
}

} // namespace

void FindInList(Context& ctx, entrylist::ListState& ls, ListPage& page, int direction, int repeat) {
  Screen& scr = ctx.screen;
  SearchTexts& texts = ctx.searchTexts;
  if (repeat == 0 && !askSearchText(ctx, true)) return;
  texts.last = texts.current;
  S_COLOR(scr, 7, 0);
  Locate(scr, 2, 1, false);
  Print(scr, std::string(79, ' '));
  if (page.find(texts.current, direction)) return;
  PrintAt(scr, 1, 2, sjis("見つかりません.....") + kNotFoundPadding);
  WaitAnyKey(scr);
  ReadEntry(ls, ls.cursor);
}

void GlobalSearch(Context& ctx, platform::File& fileBoards, int mode) {
  Screen& scr = ctx.screen;
  SearchTexts& texts = ctx.searchTexts;
  S_COLOR(scr, 7, 0);
  Locate(scr, 2, 1, false);
  Print(scr, std::string(79, ' '));
  Locate(scr, 2, 1, false);
  const BoardRecord start = members::ReadBoard(fileBoards, ctx.cursors.boardList);
  if (!start.isBoardLine() && !start.isGroupLine()) {
    Print(scr, sjis("その場所では、ｸﾞﾛｰﾊﾞﾙｻｰﾁを行えません。"));
    WaitAnyKey(scr);
    return;
  }
  if (mode == 1) {
    std::string id = BrowseIds(ctx, IdBrowseMode::SearchId);
    if (id.empty()) return;
    texts.current = id;
  } else if (!askSearchText(ctx, false)) {
    return;
  }

  // A group line searches its boards down to the first line that ends before its "(".
  const bool group = start.isGroupLine();
  size_t column = 0;
  if (group) {
    column = static_cast<size_t>(start.groupColumn());
  } else {
    size_t bracket = findChar(start.bytes(), "[");
    column = bracket == std::string::npos ? 0 : bracket + 1;
  }
  const long first = ctx.cursors.boardList;
  const long last = group ? fileBoards.recordCount() : first;

  ClearScreen(scr);
  const std::string resultPath = ctx.settings.MAKE_DIR + netdb::kSearchResultList;
  platform::File result;
  if (int err = result.open(resultPath, platform::OpenMode::Output); err != 0) {
    ctx.lastError = err;
    PrintLine(scr, platform::fileFailureText(sjis("検索結果のファイルを作れません"), resultPath, err));
    WaitAnyKey(scr);
    return;
  }
  long hits = 0;
  int writeErr = 0;
  entrylist::SearchPattern pattern(texts.current);
  PrintLine(scr, "");
  for (long r = first; r <= last && writeErr == 0; ++r) {
    const BoardRecord board = members::ReadBoard(fileBoards, r);
    if (trimRight(board.bytes()).size() < column) break;
    if (!board.isBoardLine()) continue;
    const std::string listPath = members::boardListPath(ctx, board);
    members::BoardListReader list;
    if (list.open(listPath) != 0) continue;
    PrintLine(scr, platform::hostPathText(listPath)); // the file as the user finds it
    for (std::string_view record; list.next(record);) {
      if (!globalSearchMatches(pattern, record)) continue;
      const FileLine line = FileLine::fromRecord(record);
      // A result that lost an entry would be browsed as if it were whole.
      if (writeErr = result.write(CandidateRecord{board, line}.bytes()); writeErr != 0) break;
      ++hits;
      PrintLine(scr, line.bytes());
    }
  }
  texts.last = texts.current;
  if (int err = result.close(); writeErr == 0) writeErr = err;
  if (writeErr != 0) {
    ctx.lastError = writeErr;
    (void)platform::deleteFiles(resultPath); // a part of a result is no result; the failure is said
    ShowFailure(scr, platform::fileFailureText(sjis("検索結果を書き込めません"), resultPath, writeErr));
    return;
  }
  if (hits > 0) {
    ClearScreen(scr);
    FileListBrowser(ctx);
  } else if (int err = platform::deleteFiles(resultPath); err != 0) {
    ctx.lastError = err; // an empty result left behind shows as an empty list next time
  }
}

} // namespace zelk::filelist
