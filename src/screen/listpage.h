// The list page: records of a list on rows 3..ScreenRows-3 with the cursor record always on
// row 12, scrolled by one row for Up/Down and redrawn whole for page moves. A screen fills in
// the hooks (count, one line, key bar, its own keys) and calls run().
//
//   ListPage page(scr, ctx.cursors.netMenu);
//   page.count = [&] { return ctx.netCount; };
//   page.line = [&](int k) { return ctx.nets[k].name; };
//   page.onKey = [&](const std::string& key, bool) {
//     if (key == "\r") return ListAction::leave("chosen");
//     return ListAction::stay();
//   };
//   std::string result = page.run();
#pragma once
#include "screen/screen.h"

#include <functional>
#include <string>
#include <vector>

namespace zelk {

// What a screen's key hook asks the page to do next.
struct ListAction {
  enum class Kind { Stay, Redraw, Leave };
  Kind kind = Kind::Stay;
  std::string result;

  static ListAction stay() { return {}; }
  // ClearScreen and draw the whole page again (after another screen or a child program).
  static ListAction redraw() { return {Kind::Redraw, {}}; }
  // End run() with this result.
  static ListAction leave(std::string result = {}) { return {Kind::Leave, std::move(result)}; }
};

struct ListPage {
  ListPage(Screen& screen, int& cursorRecord) : scr(screen), cursor(cursorRecord) {}

  Screen& scr;
  int& cursor; // record number under the highlight; the screen keeps it between uses

  // ---- Hooks ---------------------------------------------------------------------------------
  // Number of records (asked again whenever needed, so a hook may change the list).
  std::function<int()> count;
  // The text of record k (1..count), drawn from column 1, cut or blank-filled to 80 bytes.
  std::function<std::string(int k)> line;
  // Optional: colour (0..7) of record k's row, painted with the normal attribute; the row the
  // cursor leaves gets it back. Without it rows stay white.
  std::function<int(int k)> colour;
  // Optional: draws record k on a row itself (a record with marks over its text), instead of
  // line(k) cut to 80 bytes in colour(k).
  std::function<void(int row, int k)> drawLine;
  // Optional: draws row 2 (or more) after the title on a full redraw.
  std::function<void()> header;
  // Optional: the 60-byte key-bar labels for the SHIFT state, shown on every pass.
  std::function<std::string(bool shift)> keyBar;
  // Keys the navigation did not take, letters upper-cased. Missing: every other key is ignored.
  std::function<ListAction(const std::string& key, bool shift)> onKey;
  // Optional: called after the navigation moved the cursor.
  std::function<void()> onMove;
  // Optional: draws what below or beside the list follows the cursor record (a status row),
  // after every full draw and every move by one.
  std::function<void()> status;
  // Optional: paints the cursor row on (true) or off (false) instead of
  // HighlightCursorRow(on) in white.
  std::function<void(bool on)> highlight;

  // ---- Options -------------------------------------------------------------------------------
  std::string titleName;         // net name on the title line ("" for none)
  bool pageKeys = true;          // Right/Left and page forward/back move by ListRows
  bool shiftDoubleStep = false;  // Up/Down move twice while SHIFT is held
  bool shiftBigJumps = false;    // with SHIFT: Right/Left by 50, page forward/back by 100
  std::vector<std::string> firstKeys{"R", "T"}; // cursor to the first record
  std::vector<std::string> lastKeys{"E"};       // cursor to the last record
  bool emptyCursorZero = false;  // an empty list has cursor 0 (else 1)
  bool clearOnStart = true;      // run() clears the screen before the first draw

  // ClearScreen, draw, then the key loop until onKey leaves; returns the leave result.
  std::string run();

  // ---- For hooks -----------------------------------------------------------------------------
  // Title, header and the whole page, ending with the cursor row highlighted.
  void draw();
  // Redraws the row that shows record k, if it is on the page.
  void drawRecord(int k);
  bool moveUp();          // one record back with scrolling; false at the first record
  bool moveDown();        // one record forward with scrolling; false at the last record
  void jumpTo(int k);     // cursor to record k (clamped), whole page redrawn
  void recolour(int row, int k); // paints the row showing record k in its colour
  int records() const { return count ? count() : 0; }

private:
  void drawRow(int row, int k);
  void paintCursor(bool on);
  void clampCursor();
  bool navigate(const std::string& key, bool shift);
};

} // namespace zelk
