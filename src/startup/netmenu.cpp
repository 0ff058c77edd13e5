// The net menu: a list page of the configured nets' names.
#include "startup/startup.h"

#include "screen/screen.h"
#include "textutil/textutil.h"

namespace zelk {
namespace {

constexpr int kFirstListRow = 3;
constexpr int kNameWidth = 70; // bytes of a list row given to the name; cut beyond

std::string menuRow(const Context& ctx, int index) {
  if (index < 1 || index > ctx.netCount) return std::string(platform::kColumns, ' ');
  // fitField never leaves half a double-byte character at the cut.
  return fitField(ctx.nets[static_cast<size_t>(index)].name, kNameWidth);
}

void drawMenu(Context& ctx) {
  Screen& scr = ctx.screen;
  ShowTitle(scr, ctx.net.name);
  S_COLOR(scr, 7, 0);
  const int top = ctx.cursors.netMenu - (Screen::CursorRow - kFirstListRow);
  for (int r = 0; r < scr.ListRows; ++r) PrintAt(scr, 1, kFirstListRow + r, menuRow(ctx, top + r));
  HighlightCursorRow(scr, 1, 0);
}

// Polls until a key arrives, keeping the clock on row 1 running.
std::string awaitKey(Screen& scr) {
  for (;;) {
    std::string key = InKey(scr);
    S_COLOR(scr, 4, 1);
    PrintAt(scr, 32, 1, TimeOfDay(scr));
    S_COLOR(scr, 7, 0);
    scr.con.flush();
    if (!key.empty()) return key;
  }
}

} // namespace

void SelectNet(Context& ctx) {
  Screen& scr = ctx.screen;
  int& cursor = ctx.cursors.netMenu;
  ctx.downloadTotal = 0;
  if (cursor < 1 || cursor > ctx.netCount) cursor = 1;
  drawMenu(ctx);
  for (;;) {
    std::string key = toUpperAscii(awaitKey(scr));
    HighlightCursorRow(scr, 0, 0);
    if (key == ctx.ESC || key == "\b") {
      ClearScreen(scr);
      scr.con.flush();
      throw ProgramExit{kExitNormal, {}};
    }
    if (key == "\r") {
      const NetEntry& chosen = ctx.nets[static_cast<size_t>(cursor)];
      MakeNetCurrent(ctx, chosen.header, chosen.name);
      return;
    }
    if (key == keys::Up) {
      if (cursor > 1) {
        --cursor;
        ScrollBlockDown(scr, kFirstListRow, scr.ListRows);
        PrintAt(scr, 1, kFirstListRow, menuRow(ctx, cursor - (Screen::CursorRow - kFirstListRow)));
      }
    } else if (key == keys::Down) {
      if (cursor < ctx.netCount) {
        ++cursor;
        ScrollBlockUp(scr, kFirstListRow, scr.ListRows);
        PrintAt(scr, 1, scr.ScreenRows - 3, menuRow(ctx, cursor + scr.RowsBelowCursor));
      }
    } else if (key == "R" || key == "T") {
      cursor = 1;
      drawMenu(ctx);
    } else if (key == "E") {
      cursor = ctx.netCount;
      drawMenu(ctx);
    } else if (key == "?") {
      if (ctx.runDownloadCheck) {
        ctx.runDownloadCheck(ctx);
        ClearScreen(scr);
        drawMenu(ctx);
      }
    }
    HighlightCursorRow(scr, 1, 0);
  }
}

} // namespace zelk
