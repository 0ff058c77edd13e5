// The file-list browser: the list screen over candidate records gathered from several boards
// (the search result list, else the new-file list); marked entries go to the download pad.
#include "filelist/filelist.h"

#include "members/boardlist.h"
#include "screen/screen.h"
#include "netdb/netdb.h"
#include "startup/change.h"
#include "textutil/textutil.h"

#include <algorithm>

namespace zelk::filelist {

using netdb::BoardRecord;
using netdb::FileLine;
namespace k = zelk::keys;

namespace {

std::string keyBarLabels(const Context& ctx) {
  static const std::string left = std::string(24, ' ') + sjis("メール");
  static const std::string right = sjis("DOWN_P送信F ボード 終了 ");
  return left + entrylist::SelectedLineSpeedField(ctx) + right;
}

const std::string& shiftKeyBarLabels() {
  static const std::string labels = sjis(" 転載 転載２      Prof.       SHELL UP_P編先頭へ最後へ 破棄 ");
  return labels;
}

BoardRecord cursorBoard(entrylist::ListState& ls) {
  if (ls.cursor < 1) return BoardRecord();
  const std::string& rec = entrylist::ReadListRecord(ls, ls.cursor);
  if (ls.lastRecordNumber != ls.cursor) return BoardRecord();
  return BoardRecord::fromRecord(std::string_view(rec).substr(0, netdb::kBoardRecordLength));
}

// The board of the cursor entry on row 2, once per pass.
void showBoardLabel(Context& ctx, entrylist::ListState& ls) {
  Screen& scr = ctx.screen;
  ls.boardLabel = cursorBoard(ls).label();
  S_COLOR(scr, 7, 0);
  // The info row's label field (columns 43-78) and blanks to the end of the row.
  PrintAt(scr, 43, 2, fitField(trimRight(ls.boardLabel), 36) + "  ");
  ReadEntry(ls, ls.cursor);
}

// Appends every shown entry, trailing blanks removed, to MAKE_DIR + "zesearch.TXT": all of
// them (one change) and the status row says where, or none and the failure is shown (false:
// the page wants drawing again).
bool exportEntries(Context& ctx, entrylist::ListState& ls) {
  const std::string path = ctx.settings.MAKE_DIR + netdb::kSearchResultText;
  std::vector<std::string> lines;
  for (int e = 1; e <= ls.count; ++e) lines.push_back(trimRight(ReadEntry(ls, e).bytes()));
  ReadEntry(ls, ls.cursor);
  UserChange change(ctx);
  change.appendLines(path, lines);
  if (change.commit()) {
    SetNotice(ctx.screen, sjis("書き出しました: ") + platform::hostPathText(path));
    return true;
  }
  ShowFailure(ctx.screen, change.message(sjis("書き出せません")));
  return false;
}

// Runs every rule the key matches, in order; true when the key loop is to end.
bool runKey(Context& ctx, entrylist::ListState& ls, ListPage& page, const std::string& key, bool shift) {
  using namespace entrylist;
  Screen& scr = ctx.screen;
  HandOverKey(ctx, ls, key, false);
  if (key == "P" || key == k::ShiftF(4)) ShowUploaderProfile(ctx, ls);
  if ((key == "X" && !shift) || key == k::F(7)) EditFileAndRedraw(ctx, ls, members::DownloadPadPathFor(ctx));
  if ((key == "X" && shift) || key == k::ShiftF(7))
    EditFileAndRedraw(ctx, ls, members::UploadPadPathFor(ctx));
  if (key == "^" || key == k::F(8)) EditFileAndRedraw(ctx, ls, ctx.net.sendTextFile);
  if (key == k::End) {
    ShowHelp(scr, 1, ctx.settings.PAGER, ctx.configDir);
    ClearScreen(scr);
    RedrawList(ctx, ls);
  }
  if (key == k::Esc || key == k::F(10)) return true;
  if (key == "Q" || key == k::ShiftF(10) || key == k::Backspace) {
    HighlightCursorEntry(ctx, ls);
    if (AbandonList(ctx, ls)) return true;
  }
  if (key == "\t") ToggleDownloadMark(ctx, ls);
  if (key == " ") {
    ToggleDownloadMark(ctx, ls);
    page.moveDown();
  }
  if (key == "K" || key == k::Del) {
    ToggleDiscardMark(ctx, ls);
    page.moveDown();
  }
  if (key == "Z") RunFindOnEntry(ctx, ls);
  if (key == k::F(6)) NextLineSpeed(ctx, ls);
  if (key == "~" && !exportEntries(ctx, ls)) page.draw();
  if (key == k::Enter && !shift) ShowSupplement(ctx, ls);
  if (key == k::Enter && shift) RunArchiveOnEntry(ctx, ls);
  // The key bar shows SHELL on SHIFT+f6 here as in the main browser.
  if (key == "!" || key == k::ShiftF(6)) CommandShell(ctx, ls);
  return false;
}

// The candidate list: the shared entry list with the board of the cursor entry on the
// information row, this browser's key bar and its keys.
class CandidateSource : public entrylist::EntrySource {
public:
  CandidateSource(Context& ctx, entrylist::ListState& ls) : EntrySource(ctx, ls) {
    options.clearOnStart = false;
  }

  std::string keyBar(bool shift) override { return shift ? shiftKeyBarLabels() : keyBarLabels(ctx_); }
  void status() override {
    EntrySource::status();
    showBoardLabel(ctx_, ls_);
  }
  ListAction onKey(ListPage& page, const std::string& key, bool shift) override {
    return runKey(ctx_, ls_, page, key, shift) ? ListAction::leave() : ListAction::stay();
  }
};

} // namespace

void FileListBrowser(Context& ctx) {
  const std::string searchPath = ctx.settings.MAKE_DIR + netdb::kSearchResultList;
  const std::string newPath = ctx.settings.MAKE_DIR + netdb::kNewFilesList;
  std::string listPath = platform::fileExists(searchPath) ? searchPath : newPath;
  if (!platform::fileExists(listPath)) return;

  entrylist::ListState ls;
  if (int err = ls.idTable.open(ctx.settings.MAKE_DIR + netdb::kIdTableFile, platform::OpenMode::Random,
                                netdb::kHandleRecordLength);
      err != 0)
    ctx.lastError = err;
  std::fill(ctx.listMarks.begin(), ctx.listMarks.end(), 0);
  if (entrylist::OpenList(ctx, ls, listPath, netdb::kCandidateRecordLength, netdb::kBoardRecordLength) == 0) {
    ReadEntry(ls, 1);
    ls.boardLabel = cursorBoard(ls).label();
    CandidateSource source(ctx, ls);
    ListPage page(ctx.screen, ls.cursor, source);
    // Marks that could not be written come back with the list, as in the board lists.
    do page.run();
    while (ls.downloadCount + ls.discardCount > 0 &&
           !WriteDownloadPad(ctx, ls.file, ls.count, ctx.listMarks));
  }
  // Both only read here, or written a record at a time, each write checked.
  if (ls.file.isOpen()) (void)ls.file.close();
  if (ls.idTable.isOpen()) (void)ls.idTable.close();
  // A search result left behind would be shown again instead of the new files.
  if (int err = platform::deleteFiles(searchPath); err != 0) ctx.lastError = err;
}

} // namespace zelk::filelist
