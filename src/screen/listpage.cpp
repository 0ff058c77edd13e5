#include "screen/listpage.h"

#include "textutil/textutil.h"

#include <algorithm>

namespace zelk {

namespace {

const std::string kUp{'\0', 72}, kDown{'\0', 80}, kLeft{'\0', 75}, kRight{'\0', 77},
    kPageForward{'\0', 81}, kPageBack{'\0', 73};

constexpr int kFirstListRow = 3;

bool contains(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string upperKey(const std::string& key) {
  // Only a one-byte key is a letter; the second byte of a double-byte character or of a
  // special key must stay as it is.
  return key.size() == 1 ? toUpperAscii(key) : key;
}

} // namespace

void ListPage::clampCursor() {
  int n = records();
  cursor = (n == 0 && emptyCursorZero) ? 0 : std::clamp(cursor, 1, std::max(n, 1));
}

void ListPage::paintCursor(bool on) {
  if (highlight)
    highlight(on);
  else
    HighlightCursorRow(scr, on);
}

void ListPage::drawRow(int row, int k) {
  S_COLOR(scr, 7, 0);
  if (k < 1 || k > records()) {
    PrintAt(scr, 1, row, std::string(80, ' '));
    return;
  }
  if (drawLine) {
    drawLine(row, k);
    return;
  }
  PrintAt(scr, 1, row, fitField(line ? line(k) : std::string(), 80));
  // The row was printed white.
  if (colour) {
    int c = colour(k);
    if (c != 7) S_ATRI(scr, 1, row, 80, row, c, 1);
  }
}

void ListPage::recolour(int row, int k) {
  if (colour) S_ATRI(scr, 1, row, 80, row, colour(k), 1);
}

void ListPage::drawRecord(int k) {
  int row = Screen::CursorRow + (k - cursor);
  if (row >= kFirstListRow && row < kFirstListRow + scr.ListRows) drawRow(row, k);
}

void ListPage::draw() {
  clampCursor();
  ShowTitle(scr, titleName);
  S_COLOR(scr, 7, 0);
  if (header) header();
  for (int i = 0; i < scr.ListRows; ++i)
    drawRow(kFirstListRow + i, cursor - (Screen::CursorRow - kFirstListRow) + i);
  S_COLOR(scr, 7, 0);
  paintCursor(true);
  if (status) status();
}

bool ListPage::moveUp() {
  if (cursor <= 1) return false;
  --cursor;
  ScrollBlockDown(scr, kFirstListRow, scr.ListRows);
  drawRow(kFirstListRow, cursor - (Screen::CursorRow - kFirstListRow));
  // The record the cursor left lost its colour when the highlight came off.
  if (cursor < records()) recolour(Screen::CursorRow + 1, cursor + 1);
  if (status) status();
  return true;
}

bool ListPage::moveDown() {
  if (cursor >= records()) return false;
  ++cursor;
  ScrollBlockUp(scr, kFirstListRow, scr.ListRows);
  drawRow(kFirstListRow + scr.ListRows - 1, cursor + scr.RowsBelowCursor);
  if (cursor > 1) recolour(Screen::CursorRow - 1, cursor - 1);
  if (status) status();
  return true;
}

void ListPage::jumpTo(int k) {
  cursor = k;
  draw();
}

// One navigation key; true when the key was a navigation key (done or refused).
bool ListPage::navigate(const std::string& key, bool shift) {
  int n = records();
  auto moved = [&](bool did) {
    if (did && onMove) onMove();
  };
  auto page = [&](int delta) {
    cursor += delta;
    draw();
    if (onMove) onMove();
  };
  if (key == kUp) {
    bool did = moveUp();
    if (shift && shiftDoubleStep && moveUp()) did = true;
    moved(did);
    return true;
  }
  if (key == kDown) {
    bool did = moveDown();
    if (shift && shiftDoubleStep && moveDown()) did = true;
    moved(did);
    return true;
  }
  bool forward = key == kRight || key == kPageForward;
  bool back = key == kLeft || key == kPageBack;
  if (pageKeys && (forward || back)) {
    // A page move that would leave the list is refused, never clipped.
    if (shift && shiftBigJumps) {
      int step = (key == kRight || key == kLeft) ? 50 : 100;
      if (forward && cursor < n - step + 1) page(step);
      if (back && cursor > step) page(-step);
    } else {
      if (forward && cursor < n - scr.ListRows + 1) page(scr.ListRows);
      if (back && cursor > scr.ListRows) page(-scr.ListRows);
    }
    return true;
  }
  if (contains(firstKeys, key)) {
    jumpTo(1);
    if (onMove) onMove();
    return true;
  }
  if (contains(lastKeys, key)) {
    jumpTo(n);
    if (onMove) onMove();
    return true;
  }
  return false;
}

std::string ListPage::run() {
  if (clearOnStart) ClearScreen(scr);
  draw();
  for (;;) {
    bool shift = ReadShiftState(scr);
    std::string key = InKey(scr);
    ShowClock(scr);
    if (keyBar) ShowKeyBar(scr, keyBar(shift));
    if (key.empty()) continue;

    key = upperKey(key);
    paintCursor(false);
    if (!navigate(key, shift) && onKey) {
      ListAction action = onKey(key, shift);
      if (action.kind == ListAction::Kind::Leave) return action.result;
      if (action.kind == ListAction::Kind::Redraw) {
        ClearScreen(scr);
        draw();
      }
    }
    paintCursor(true);
    ShowNotice(scr);
  }
}

} // namespace zelk
