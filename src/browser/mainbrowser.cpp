// The central loop per net: cut the logs, choose a board, browse its list, write the pads.
#include "browser/session.h"

#include "filelist/filelist.h"
#include "members/boardlist.h"
#include "platform/files.h"
#include "screen/screen.h"
#include "netdb/netdb.h"
#include "startup/startup.h"
#include "textutil/textutil.h"

#include <algorithm>
#include <utility>

namespace zelk::browser {

using namespace entrylist; // the board list is shown on the shared entry list
using netdb::BoardRecord;

namespace {

// Log mode: the command tail is empty, has no ".", or ends in ".LOG".
bool isLogMode(const Context& ctx) {
  const std::string& tail = ctx.commandTail;
  if (tail.empty() || tail.find('.') == std::string::npos) return true;
  return tail.size() >= 4 && tail.compare(tail.size() - 4, 4, ".LOG") == 0;
}

std::string keyBarLabels(const Context& ctx) {
  static const std::string left = sjis(" 検索 次検索前検索行編集メール");
  static const std::string right = sjis("DOWN_P送信F ボード 終了 ");
  return left + SelectedLineSpeedField(ctx) + right;
}

const std::string& shiftKeyBarLabels() {
  static const std::string labels = sjis(" 転載 転載２      Prof. DWN作 SHELL UP_P編先頭へ最後へ 破棄 ");
  return labels;
}

// List mode: the board whose number before ":" equals the list's board number.
bool findBoardByNumber(Context& ctx, platform::File& fbd, BoardRecord& out) {
  long wanted = 0;
  if (ctx.argBase.size() < 4 || !parseNumber(ctx.argBase.substr(ctx.argBase.size() - 4), wanted))
    return false;
  long count = fbd.recordCount();
  for (long k = 1; k <= count; ++k) {
    BoardRecord b = members::ReadBoard(fbd, k);
    size_t colon = b.bytes().find(':');
    if (colon == std::string::npos || colon < 3) continue;
    long number = 0;
    if (parseNumber(b.bytes().substr(colon - 3, 3), number) && number == wanted) {
      out = b;
      return true;
    }
  }
  return false;
}

// The board list file and the ID table are only read here.
void closeNetFiles(platform::File& fbd, ListState& ls) {
  if (fbd.isOpen()) (void)fbd.close();
  if (ls.idTable.isOpen()) (void)ls.idTable.close();
}

void openNetFiles(Context& ctx, platform::File& fbd, ListState& ls) {
  closeNetFiles(fbd, ls);
  if (int err = fbd.open(ctx.settings.MAKE_DIR + netdb::kFileBoardsFile, platform::OpenMode::Random,
                         netdb::kBoardRecordLength);
      err != 0)
    ctx.lastError = err;
  if (int err = ls.idTable.open(ctx.settings.MAKE_DIR + netdb::kIdTableFile, platform::OpenMode::Random,
                                netdb::kHandleRecordLength);
      err != 0)
    ctx.lastError = err;
}

void clearMarks(Context& ctx) {
  std::fill(ctx.listMarks.begin(), ctx.listMarks.begin() + kMaxShownEntries, 0);
}

// A board's list: the shared entry list with the main browser's key bar and commands.
class BoardListSource : public EntrySource {
public:
  using EntrySource::EntrySource;
  Session* session = nullptr; // set before the page runs

  std::string keyBar(bool shift) override { return shift ? shiftKeyBarLabels() : keyBarLabels(ctx_); }
  ListAction onKey(ListPage&, const std::string& key, bool shift) override {
    Session& s = *session;
    RunListCommands(s, key, shift);
    if (s.leave) return ListAction::leave();
    if (std::exchange(s.redraw, false)) return ListAction::redraw();
    return ListAction::stay();
  }
};

// Shows one board list until a command leaves it; writes the pads for its marks.
void browseList(Context& ctx, ListState& ls, platform::File& fbd, bool logMode) {
  Screen& scr = ctx.screen;
  BoardListSource source(ctx, ls);
  ListPage page(scr, ls.cursor, source);
  Session s{ctx, ls, page, BoardRecord()}; // the list shown is ls.path
  source.session = &s;
  ClearScreen(scr);
  const std::string listPath = ctx.settings.MAKE_DIR + ctx.argBase + netdb::kBoardListExt;
  if (int err = OpenList(ctx, ls, listPath, netdb::kBoardRecordLength, 0); err != 0) {
    // A list that cannot even be created (its directory is missing): say so instead of
    // silently going back.
    PrintLine(scr, platform::fileFailureText(sjis("ボードリストを開けません"), listPath, err));
    WaitAnyKey(scr);
    return;
  }
  ReadEntry(ls, 1);
  if (logMode) {
    s.board = members::ReadBoard(fbd, ctx.cursors.boardList);
    ls.boardLabel = s.board.label();
  } else if (findBoardByNumber(ctx, fbd, s.board)) {
    ls.boardLabel = s.board.label();
  }
  source.options.clearOnStart = false; // cleared above, before the list was opened
  // Marks that could not be written come back with the list, to be left with again or abandoned.
  do {
    s.leave = false;
    page.run();
  } while (ls.downloadCount + ls.discardCount > 0 && ls.file.isOpen() &&
           !filelist::WriteDownloadPad(ctx, listPath, ls.count, s.board, s.recordFilePath(), ctx.listMarks));
  // Written a record at a time, each write checked (the marks above through a change of their own).
  if (ls.file.isOpen()) (void)ls.file.close();
}

} // namespace

void MainBrowser(Context& ctx) {
  Screen& scr = ctx.screen;
  ListState ls;
  platform::File fbd;
  // To the net menu when there is one to go to; false when the browser ends.
  auto otherNet = [&]() {
    if (ctx.netCount <= 1 || !ctx.commandTail.empty()) return false;
    ClearScreen(scr);
    SelectNet(ctx);
    ShowNetNotices(ctx, true);
    ctx.cursors.boardList = ctx.cursors.messageBoard = ctx.cursors.idTable = 1;
    return true;
  };
  for (;;) {
    // Net start. A cut that failed past its commit point is finished before a list is read;
    // a net that cannot be made whole is not opened at all.
    if (isLogMode(ctx) && ctx.commands().cutLogs(ctx)) {
      if (std::string why = OpenNetDatabase(ctx); !why.empty()) {
        PrintLine(scr, why);
        WaitAnyKey(scr);
        ctx.net.name.clear();
        if (otherNet()) continue;
        return;
      }
    }
    openNetFiles(ctx, fbd, ls);
    // Board start, as often as the user opens a board.
    bool changeNet = false;
    for (;;) {
      bool logMode = isLogMode(ctx);
      if (logMode) {
        std::string chosen = members::FileBoardListScreen(ctx, fbd);
        ctx.argFile = chosen;
        if (chosen == netdb::kOtherNet) {
          changeNet = true;
          break;
        }
        clearMarks(ctx);
        std::string dir;
        S_GETPAT(chosen, dir);
        ctx.settings.MAKE_DIR = dir;
        ctx.argFile = chosen;
        S_FDEV(ctx.argBase, ctx.argExt, ctx.argFile);
      }
      browseList(ctx, ls, fbd, logMode);
      if (!ctx.commandTail.empty() && ctx.commandTail.find('.') != std::string::npos) return;
    }
    if (!changeNet) return;
    // Net change.
    closeNetFiles(fbd, ls);
    ctx.net.name.clear();
    if (otherNet()) continue;
    return;
  }
}

} // namespace zelk::browser
