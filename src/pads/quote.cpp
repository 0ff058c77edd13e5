// Quoting the cursor entry of a list screen in a board message or a mail to its uploader.
#include "pads/pads.h"

#include "members/members.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

namespace zelk::pads {

// Starts a board message or a mail that quotes the list row under the cursor. Both paths ask for
// what they need first and call Compose last, so an empty answer leaves before anything is
// composed.
std::string QuoteLine(const Context& ctx, const netdb::FileLine& entry) {
  const std::string& b = entry.bytes();
  // Keeps columns 1-25 and 31-80; one blank replaces columns 26-30, so the handled mark in column
  // 30 is not quoted.
  return trimRight(ctx.settings.INYO + b.substr(0, 25) + " " + b.substr(30));
}

std::string QuotedBoardLabel(const Context& ctx, std::string_view boardLabel) {
  return trimRight(ctx.settings.INYO + std::string(boardLabel));
}

std::string AskMessageTitle(Context& ctx) {
  Screen& scr = ctx.screen;
  S_COLOR(scr, 7, 0);
  // Prompt (11 bytes) and blanks fill columns 1-79, clearing old text around the field at 13-72.
  PrintAt(scr, 1, 2, sjis("タイトル ＝") + std::string(68, ' '));
  return AskField(scr, 13, 2, 60).value_or("");
}

void QuoteToBoard(Context& ctx, const netdb::FileLine& entry, std::string_view boardLabel) {
  Screen& scr = ctx.screen;
  HighlightCursorRow(scr, true);
  PrintAt(scr, 1, scr.StatusRow, std::string(80, ' '));
  PrintAt(scr, 1, scr.StatusRow, sjis("ｶｰｿﾙ行を引用してﾒｯｾｰｼﾞを書き込みます"));
  std::string title = AskMessageTitle(ctx);
  if (title.empty()) return;
  // Asked after the title because the chooser clears the screen, and with it the highlighted row.
  std::string board = ChooseMessageBoard(ctx, false);
  if (board.empty()) return;
  Compose(ctx,
          {"DW;" + board + ";" + title + ";Y", QuotedBoardLabel(ctx, boardLabel), QuoteLine(ctx, entry), ""},
          ctx.net.sendTextFile, ctx.settings.SIGN);
}

void QuoteMail(Context& ctx, const netdb::FileLine& entry, std::string_view boardLabel,
               const std::function<void()>& showUploader) {
  Screen& scr = ctx.screen;
  HighlightCursorRow(scr, true);
  PrintAt(scr, 1, scr.StatusRow, std::string(80, ' '));
  // Without a callback, columns 1-33 stay blank.
  if (showUploader) showUploader();
  PrintAt(scr, 34, scr.StatusRow, sjis("さんにｶｰｿﾙ行を引用してﾒｰﾙを送信します。"));
  std::string title = AskMessageTitle(ctx);
  if (title.empty()) return;
  // The uploader field is blank-filled to 8 bytes; trimmed, "ABC     " gives "DM;ABC;0;".
  Compose(ctx,
          {"DM;" + trimRightAscii(entry.uploader()) + ";0;" + title + ";Y", QuotedBoardLabel(ctx, boardLabel),
           QuoteLine(ctx, entry), ""},
          ctx.net.sendTextFile, ctx.settings.SIGN);
}

} // namespace zelk::pads
