/*
 * Shows a list around a fixed cursor row and turns keys into cursor moves, while a ListSource
 * supplies the records and the list's own keys. run() draws the page, then polls; a key goes to
 * navigate() first, and what that does not take reaches the source's onKey(), whose ListAction
 * says whether to stay, redraw or leave. The cursor is a reference to the caller's integer, so it
 * outlives the page. One-row scrolling expects the highlight to be off, which run() sees to before
 * it handles a key.
 */
#include "screen/listpage.h"

#include "textutil/textutil.h"

#include <algorithm>

namespace zelk {

namespace {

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

void ListSource::drawRow(Screen& scr, int row, int k) {
  PrintAt(scr, 1, row, fitField(line(k), 80));
  // The row was printed white.
  if (int c = colour(k); c != 7) S_ATRI(scr, 1, row, 80, row, c, 1);
}

bool ListSource::matches(int k, std::string_view text) { return containsChar(line(k), text); }

void ListPage::clampCursor() {
  int n = records();
  // Without max(n, 1) an empty list would give clamp an upper bound below its lower one. A list
  // shrunk to 5 records takes a cursor of 9 back to 5.
  cursor = (n == 0 && source_.options.emptyCursorZero) ? 0 : std::clamp(cursor, 1, std::max(n, 1));
}

void ListPage::drawRow(int row, int k) {
  S_COLOR(scr, 7, 0);
  // Near the ends the page asks for records that do not exist: with the cursor on 1, rows 3 to 11
  // stand for -8 to 0 and are blanked.
  if (k < 1 || k > records()) {
    PrintAt(scr, 1, row, std::string(80, ' '));
    return;
  }
  source_.drawRow(scr, row, k);
}

void ListPage::recolour(int row, int k) { S_ATRI(scr, 1, row, 80, row, source_.colour(k), 1); }

void ListPage::drawRecord(int k) {
  int row = Screen::CursorRow + (k - cursor);
  if (row >= kFirstListRow && row < kFirstListRow + scr.ListRows) drawRow(row, k);
}

void ListPage::draw() {
  clampCursor();
  ShowTitle(scr, source_.options.titleName);
  S_COLOR(scr, 7, 0);
  source_.header();
  if (std::string hint = source_.keyHint(); !hint.empty()) ShowKeyHint(scr, hint);
  // With cursor 20 and 20 list rows, row 3 shows record 11, row 12 record 20 and row 22 record 30.
  for (int i = 0; i < scr.ListRows; ++i)
    drawRow(kFirstListRow + i, cursor - (Screen::CursorRow - kFirstListRow) + i);
  S_COLOR(scr, 7, 0);
  source_.highlight(scr, true);
  source_.status();
}

bool ListPage::moveUp() {
  if (cursor <= 1) return false;
  --cursor;
  ScrollBlockDown(scr, kFirstListRow, scr.ListRows);
  drawRow(kFirstListRow, cursor - (Screen::CursorRow - kFirstListRow));
  // The record the cursor left lost its colour when the highlight came off.
  if (cursor < records()) recolour(Screen::CursorRow + 1, cursor + 1);
  source_.status();
  return true;
}

bool ListPage::moveDown() {
  if (cursor >= records()) return false;
  ++cursor;
  ScrollBlockUp(scr, kFirstListRow, scr.ListRows);
  drawRow(kFirstListRow + scr.ListRows - 1, cursor + scr.RowsBelowCursor);
  if (cursor > 1) recolour(Screen::CursorRow - 1, cursor - 1);
  source_.status();
  return true;
}

void ListPage::jumpTo(int k) {
  // Taken as given; draw() clamps it, so jumping to n = 0 in an empty list is covered.
  cursor = k;
  draw();
}

bool ListPage::find(std::string_view text, int direction) {
  const int n = records();
  const int step = direction < 0 ? -1 : 1;
  // Starts beside the cursor, so repeating a search goes on to the next match; there is no wrap at
  // the ends.
  for (int k = cursor + step; k >= 1 && k <= n; k += step) {
    source_.searching(k);
    if (source_.matches(k, text)) {
      cursor = k;
      return true;
    }
  }
  return false;
}

// One navigation key; true when the key was a navigation key (done or refused).
bool ListPage::navigate(const std::string& key, bool shift) {
  const ListOptions& o = source_.options;
  int n = records();
  auto moved = [&](bool did) {
    if (did) source_.moved();
  };
  auto page = [&](int delta) {
    cursor += delta;
    draw();
    source_.moved();
  };
  if (key == keys::Up) {
    bool did = moveUp();
    if (shift && o.shiftDoubleStep && moveUp()) did = true;
    moved(did);
    return true;
  }
  if (key == keys::Down) {
    bool did = moveDown();
    if (shift && o.shiftDoubleStep && moveDown()) did = true;
    moved(did);
    return true;
  }
  bool forward = key == keys::Right || key == keys::PageForward;
  bool back = key == keys::Left || key == keys::PageBack;
  if (o.pageKeys && (forward || back)) {
    // A page move that would leave the list is refused, never clipped.
    if (shift && o.shiftBigJumps) {
      int step = (key == keys::Right || key == keys::Left) ? 50 : 100;
      // With 120 records and a step of 50, 70 may go to 120 but 71 stays; backwards, 51 may go to
      // 1 but 50 stays.
      if (forward && cursor < n - step + 1) page(step);
      if (back && cursor > step) page(-step);
    } else {
      if (forward && cursor < n - scr.ListRows + 1) page(scr.ListRows);
      if (back && cursor > scr.ListRows) page(-scr.ListRows);
    }
    return true;
  }
  // run() upper-cases one-byte keys before this comparison, so letters in the option lists must be
  // capitals, and a key found there never reaches onKey().
  if (contains(o.firstKeys, key)) {
    jumpTo(1);
    source_.moved();
    return true;
  }
  if (contains(o.lastKeys, key)) {
    jumpTo(n);
    source_.moved();
    return true;
  }
  return false;
}

bool ListPage::saidNothingToChoose() {
  if (records() > 0) return false;
  const std::vector<std::string> why = source_.whyEmpty();
  if (why.empty()) return false;
  ClearScreen(scr);
  ShowTitle(scr, source_.options.titleName);
  S_COLOR(scr, 7, 0);
  Locate(scr, kFirstListRow, 1, false);
  for (const std::string& line : why) PrintLine(scr, line); // a long path wraps
  Beep(scr);
  WaitAnyKey(scr);
  return true;
}

std::string ListPage::run() {
  if (saidNothingToChoose()) return {};
  if (source_.options.clearOnStart) ClearScreen(scr);
  draw();
  ShowNotice(scr); // what the screen before this one did
  // InKeyWithShift updates scr itself when the height changes, so only a copy of the drawn height
  // reveals it.
  int drawnRows = scr.ScreenRows;
  for (;;) {
    platform::KeyPress press = InKeyWithShift(scr);
    if (scr.ScreenRows != drawnRows) { // the terminal's height changed
      drawnRows = scr.ScreenRows;
      ClearScreen(scr);
      draw();
    }
    // A key counts with its own SHIFT; between keys the key bar shows SHIFT as held now.
    const bool shift = press.bytes.empty() ? ReadShiftState(scr) : press.shift;
    // Moved only after shift is settled, since that line tests press.bytes.
    std::string key = std::move(press.bytes);
    ShowClock(scr);
    if (std::string bar = source_.keyBar(shift); !bar.empty()) ShowKeyBar(scr, bar);
    if (key.empty()) continue;

    key = upperKey(key);
    source_.highlight(scr, false);
    if (!navigate(key, shift)) {
      ListAction action = source_.onKey(*this, key, shift);
      if (action.kind == ListAction::Kind::Leave) return action.result;
      if (action.kind == ListAction::Kind::Redraw) {
        ClearScreen(scr);
        draw();
      }
    }
    source_.highlight(scr, true);
    // Comes after any redraw, which would wipe a notice that onKey() has set.
    ShowNotice(scr);
  }
}

} // namespace zelk
