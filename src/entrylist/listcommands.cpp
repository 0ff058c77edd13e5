// Commands that both list browsers share: abandoning the marks, the child programs on the
// cursor entry, the editor on the pads, the shell and the line speed.
#include "entrylist/entrylist.h"

#include "netdb/records.h"
#include "platform/files.h"
#include "screen/screen.h"
#include "netdb/netdb.h"
#include "textutil/textutil.h"

namespace zelk::entrylist {

using netdb::FileLine;

namespace {

void redraw(Context& ctx, ListState& ls) {
  ClearScreen(ctx.screen);
  RedrawList(ctx, ls);
}

std::string baseNameOf(const FileLine& e) { return trimRightAscii(e.baseName()); }

} // namespace

// The answer is carried by the counters: a yes zeroes them, so the test at the end returns true,
// while N leaves them standing and the list is drawn again. With nothing marked, no question is
// asked. Other keys keep the loop waiting.
bool AbandonList(Context& ctx, ListState& ls) {
  Screen& scr = ctx.screen;
  if (ls.downloadCount + ls.discardCount > 0) {
    PrintAt(scr, 1, scr.StatusRow, std::string(79, ' '));
    PrintAt(scr, 1, scr.StatusRow, sjis("破棄終了してもよろしいですか。(Y,RETURN / N)"));
    PromptHint hint(scr, sjis(" Y・RETURN 破棄して終了   N 戻る"));
    for (;;) {
      std::string key = InKey(scr);
      if (key == "Y" || key == "y" || key == "\r") {
        ls.downloadCount = ls.discardCount = 0;
        ctx.downloadTotal = 0;
        break;
      }
      if (key == "N" || key == "n") break;
    }
    // Put back before either way out, since the prompt's hint belongs to neither the list nor the
    // screen that follows.
    hint.restore();
  }
  if (ls.downloadCount == 0 && ls.discardCount == 0) return true;
  redraw(ctx, ls);
  return false;
}

void EditFileAndRedraw(Context& ctx, ListState& ls, const std::string& path) {
  RunEditor(ctx.screen, ctx.settings.EDITOR, path);
  redraw(ctx, ls);
}

void ShowSupplement(Context& ctx, ListState& ls) {
  std::string path = ctx.settings.HOSOKU + netdb::SupplementFileName(ReadEntry(ls, ls.cursor).baseName());
  // Tested before the screen is cleared, so a missing file costs only a notice and the list needs
  // no redraw.
  if (ProbeFile(ctx, path) != 0) {
    SetNotice(ctx.screen, sjis("補足ファイルはありません: ") + platform::hostPathText(path));
    return;
  }
  ClearScreen(ctx.screen);
  RunPager(ctx.screen, ctx.settings.PAGER, path);
  redraw(ctx, ls);
}

void RunArchiveOnEntry(Context& ctx, ListState& ls) {
  const FileLine& e = ReadEntry(ls, ls.cursor);
  if (e.extension() != "LZH") return;
  // Copied out because e refers to ls.current, which the next ReadEntry overwrites.
  std::string base = baseNameOf(e);
  std::string path = ctx.settings.DOWN_DIR + base + ".LZH";
  // The download directory wins when both hold the archive. For a base name ABC the order is
  // DOWN_DIR + ABC.LZH, then UP_DIR + ABC.LZH; with neither there, the key does nothing.
  if (!platform::fileExists(path)) path = ctx.settings.UP_DIR + base + ".LZH";
  if (!platform::fileExists(path)) return;
  ClearScreen(ctx.screen);
  RunArchiveTool(ctx.screen, ctx.settings.LZH_UT, path);
  redraw(ctx, ls);
}

void ShowUploaderProfile(Context& ctx, ListState& ls) {
  std::string id = trimRightAscii(ReadEntry(ls, ls.cursor).uploader());
  // The ID comes from the list's data and becomes part of a path below, so an empty or rejected
  // one must end here.
  if (id.empty() || !netdb::isSafeLogName(id)) return;
  std::string path = ctx.settings.PROF_DIR + id + netdb::kProfileExt;
  if (!platform::fileExists(path)) return;
  ClearScreen(ctx.screen);
  RunPager(ctx.screen, ctx.settings.PAGER, path);
  redraw(ctx, ls);
}

void RunFindOnEntry(Context& ctx, ListState& ls) {
  RunFindTool(ctx.screen, ctx.settings.FIND, ReadEntry(ls, ls.cursor).bytes());
  redraw(ctx, ls);
}

void CommandShell(Context& ctx, ListState& ls) {
  Screen& scr = ctx.screen;
  S_COLOR(scr, 7, 0);
  ClearScreen(scr);
  RunShell(scr, sjis(" EXIT で戻ります。"));
  redraw(ctx, ls);
}

void NextLineSpeed(Context& ctx, ListState& ls) {
  // With no speeds configured the range 1..0 would be empty, so the selection is left alone. The
  // estimate is redrawn because its divisor contains the selected speed.
  if (ctx.lineSpeedCount >= 1) S_COUNT(ctx.cursors.lineSpeed, 1, ctx.lineSpeedCount);
  ShowDownloadEstimate(ctx, ls);
}

void HandOverKey(Context& ctx, ListState& ls, const std::string& key, bool quoteLit) {
  namespace k = zelk::keys;
  if (ls.cursor < 1) return;
  const bool mail = key == "M" || key == k::F(5);
  const bool board = key == "W" || key == k::F(9);
  if (mail || board) {
    if (quoteLit) HighlightCursorEntry(ctx, ls);
    // A copy, not a reference: the callback given to quoteMail runs ShowUploaderLine, which reads
    // the entry again and assigns ls.current anew.
    const std::string line = ReadEntry(ls, ls.cursor).bytes();
    if (mail)
      ctx.commands().quoteMail(ctx, line, ls.boardLabel, [&] { ShowUploaderLine(ctx, ls); });
    else
      ctx.commands().quoteToBoard(ctx, line, ls.boardLabel);
    redraw(ctx, ls);
    return;
  }
  const bool bracket = key == "+" || key == k::ShiftF(1);
  const bool hostDirect = key == "=" || key == k::ShiftF(2);
  if ((bracket || hostDirect) && ctx.netCount > 1) {
    HighlightCursorEntry(ctx, ls);
    const std::string line = ReadEntry(ls, ls.cursor).bytes();
    // The result tells whether the repost used the screen; only then is the list redrawn, unlike
    // the quotes above, which redraw unconditionally.
    if (ctx.commands().repost(ctx, RemoveChar(FileLine::fromRecord(line).fileName(), " "), hostDirect ? 1 : 0,
                              line))
      redraw(ctx, ls);
  }
}

std::string SelectedLineSpeedField(const Context& ctx) {
  std::string speed;
  if (ctx.lineSpeedCount >= 1 && ctx.cursors.lineSpeed >= 1 && ctx.cursors.lineSpeed <= ctx.lineSpeedCount)
    speed = ctx.lineSpeeds[static_cast<size_t>(ctx.cursors.lineSpeed)];
  // Cutting to 6 first keeps the subtraction below from wrapping around. "9600" becomes two blanks
  // and 9600; no valid selection gives six blanks.
  speed = cutBytes(speed, 6);
  return std::string(6 - speed.size(), ' ') + speed;
}

} // namespace zelk::entrylist
