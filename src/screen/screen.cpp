// The text screen: geometry, positioned output, colours, the attribute plane, block scrolls,
// SHIFT and the console's plain services.
#include "screen/screen.h"
#include "screen/screen_internal.h"

#include <algorithm>
#include <string>

namespace zelk {

namespace {

constexpr int kPlainRows = 25; // the rows the console's own cursor addressing reaches

std::string rawPosition(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "f";
}

} // namespace

void DetectScreenRows(Screen& scr) {
  // The terminal decides the height; the screen never has fewer than 25 rows.
  if (scr.con.rows() < kPlainRows) scr.con.planes().resize(kPlainRows);
  int rows = std::max(kPlainRows, scr.con.rows());
  scr.ScreenRows = rows;
  scr.ListRows = rows - 5;
  scr.KeyBarRow = rows - 1;
  scr.StatusRow = rows - 2;
  scr.RowsBelowCursor = rows - 15;
}

void ClearScreen(Screen& scr) {
  // A whole screen is drawn next: for the terminal's height now (it may have changed while a
  // child program had the terminal).
  if (scr.con.rows() != scr.ScreenRows) DetectScreenRows(scr);
  // The emulated console clears every row, so rows beyond 25 need no extra blanking.
  scr.con.clear();
  scr.con.setColourCode(7);
}

void writeRawText(Screen& scr, int row, int column, std::string_view prefix, std::string_view text) {
  // The raw road ends at the first "$", so a "$" inside the text is put in by the plain
  // console output between two raw pieces instead of cutting the text short.
  std::string out = rawPosition(row, column);
  out += prefix;
  size_t start = 0;
  for (;;) {
    size_t dollar = text.find('$', start);
    if (dollar == std::string_view::npos) break;
    out += text.substr(start, dollar - start);
    out += '$';
    WriteConsoleRaw(scr, out);
    scr.con.write("$");
    out.clear();
    start = dollar + 1;
  }
  out += text.substr(start);
  out += '$';
  WriteConsoleRaw(scr, out);
  // The closing LF must not scroll the whole screen when the text ended on the last row (a
  // full-width rule on the key-bar row leaves the cursor there).
  WriteConsoleRaw(scr, scr.con.cursorRow() < scr.con.rows() ? "\n\r$" : "\r$");
}

void PrintAt(Screen& scr, int column, int row, std::string_view text) {
  if (row <= kPlainRows) {
    scr.con.setCursor(row, column);
    scr.con.write(text);
    return;
  }
  writeRawText(scr, row, column, "", text);
}

void S_COLOR(Screen& scr, int colour, int attribute) {
  if (colour < 0 || colour > 7 || attribute < 0 || attribute > 3) return;
  // PC-98 order to the console's order: red and green, magenta and cyan swap places.
  static constexpr int kConsoleOrder[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  scr.con.setColourCode(kConsoleOrder[colour] + 8 * attribute);
}

void S_ATRI(Screen& scr, int column1, int row1, int column2, int row2, int colour, int flags) {
  auto& planes = scr.con.planes();
  // Cells outside the screen are skipped rather than written past the planes.
  int r1 = std::max(row1, 1), r2 = std::min(row2, planes.rows);
  int c1 = std::max(column1, 1), c2 = std::min(column2, platform::kColumns);
  auto value = static_cast<std::uint8_t>(colour * 32 + flags);
  for (int r = r1; r <= r2; ++r)
    for (int c = c1; c <= c2; ++c) planes.at(r, c) = value;
}

std::string S_CGET(Screen& scr, int column, int row, int count) {
  auto& planes = scr.con.planes();
  std::string out;
  out.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int c = column; c < column + count; ++c) {
    bool inside = row >= 1 && row <= planes.rows && c >= 1 && c <= platform::kColumns;
    out += inside ? static_cast<char>(planes.ch(row, c)) : ' ';
  }
  return out;
}

namespace {
void scrollBlock(Screen& scr, int firstRow, int n, bool up) {
  int last = std::min(firstRow + n - 1, scr.con.rows());
  if (firstRow < 1 || last - firstRow < 1) return;
  scr.con.scrollBlock(firstRow, last - firstRow + 1, up);
}
} // namespace

void ScrollBlockDown(Screen& scr, int firstRow, int n) { scrollBlock(scr, firstRow, n, false); }
void ScrollBlockUp(Screen& scr, int firstRow, int n) { scrollBlock(scr, firstRow, n, true); }

void S_COUNT(int& value, int first, int last) {
  if (first <= last) {
    ++value;
    if (value > last) value = first;
  } else {
    --value;
    if (value < last) value = first;
  }
}

bool ReadShiftState(Screen& scr) { return scr.con.shiftHeld(); }

void WriteConsoleRaw(Screen& scr, std::string_view bytes) { scr.con.writeRaw(bytes); }

void HighlightCursorRow(Screen& scr, bool on) {
  if (on)
    HighlightCursorRowIn(scr, 7);
  else
    S_ATRI(scr, 1, Screen::CursorRow, 80, Screen::CursorRow, 7, 1);
}

void HighlightCursorRowIn(Screen& scr, int colour) {
  S_ATRI(scr, 1, Screen::CursorRow, 80, Screen::CursorRow, colour, 5);
}

void Locate(Screen& scr, int row, int column, bool visible) {
  scr.con.setCursor(row, column);
  scr.con.setCursorVisible(visible);
}

void SetCursorShape(Screen& scr, int firstScanLine, int lastScanLine) {
  scr.con.setCursorShape(firstScanLine, lastScanLine);
}

void Print(Screen& scr, std::string_view text) { scr.con.write(text); }

void PrintLine(Screen& scr, std::string_view text) { scr.con.writeLine(text); }

std::string InKey(Screen& scr) { return InKeyWithShift(scr).bytes; }

platform::KeyPress InKeyWithShift(Screen& scr) {
  // Show what the last key changed before waiting for the next one.
  scr.con.flush();
  platform::KeyPress key = scr.con.readKeyPress();
  // The terminal changed its height: the geometry follows; a list draws itself anew for it.
  if (scr.con.rows() != scr.ScreenRows) DetectScreenRows(scr);
  return key;
}

void Beep(Screen& scr) { scr.con.beep(); }

std::string TimeOfDay(Screen& scr) { return scr.con.timeOfDay(); }

void ShowClock(Screen& scr) {
  S_COLOR(scr, 4, 1);
  PrintAt(scr, 32, 1, TimeOfDay(scr));
  S_COLOR(scr, 7, 0);
}

} // namespace zelk
