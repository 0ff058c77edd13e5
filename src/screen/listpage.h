// The list page: records of a list on rows 3..ScreenRows-3 with the cursor record always on
// row 12, scrolled by one row for Up/Down and redrawn whole for page moves. A screen describes
// its list by one ListSource (how many records, what a row shows, which record holds a text,
// its own keys) and runs a ListPage over it.
//
//   struct Nets : ListSource {
//     Context& ctx;
//     int count() override { return ctx.netCount; }
//     std::string line(int k) override { return ctx.nets[k].name; }
//     ListAction onKey(ListPage&, const std::string& key, bool) override {
//       return key == "\r" ? ListAction::leave("chosen") : ListAction::stay();
//     }
//   };
//   std::string result = ListPage(scr, ctx.cursors.netMenu, nets).run();
#pragma once
#include "screen/screen.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelk {

class ListPage;

// What a screen's key handler asks the page to do next.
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

// How the navigation keys and the first draw behave on one list.
struct ListOptions {
  std::string titleName;                        // net name on the title line ("" for none)
  bool pageKeys = true;                         // Right/Left and page forward/back move by ListRows
  bool shiftDoubleStep = false;                 // Up/Down move twice while SHIFT is held
  bool shiftBigJumps = false;                   // with SHIFT: Right/Left by 50, page forward/back by 100
  std::vector<std::string> firstKeys{"R", "T"}; // cursor to the first record
  std::vector<std::string> lastKeys{"E"};       // cursor to the last record
  bool emptyCursorZero = false;                 // an empty list has cursor 0 (else 1)
  bool clearOnStart = true;                     // run() clears the screen before the first draw
};

// One list as a page shows it. Only count(), line() and onKey() must be given.
class ListSource {
public:
  virtual ~ListSource() = default;

  ListOptions options;

  // Number of records (asked again whenever needed, so the list may change).
  virtual int count() = 0;
  // The text of record k (1..count), drawn from column 1, cut or blank-filled to 80 bytes.
  virtual std::string line(int k) = 0;
  // Colour (0..7) of record k's row, painted with the normal attribute; the row the cursor
  // leaves gets it back.
  virtual int colour(int /*k*/) { return 7; }
  // Draws record k on a row (after white was set): line(k) cut to 80 bytes in colour(k). A
  // list with marks over its text draws them here.
  virtual void drawRow(Screen& scr, int row, int k);
  // Whether record k holds the text the list search looks for.
  virtual bool matches(int k, std::string_view text);
  // Shows that the list search is trying record k.
  virtual void searching(int /*k*/) {}
  // Draws row 2 (or more) after the title on a full redraw.
  virtual void header() {}
  // The 60-byte key-bar labels for the SHIFT state, shown on every pass; "" shows none.
  virtual std::string keyBar(bool /*shift*/) { return {}; }
  // The keys in words for the hint row (ShowKeyHint), drawn with the page; "" shows none.
  virtual std::string keyHint() { return {}; }
  // For an empty list: why there is nothing to choose, one text per line. run() then shows it
  // instead of the page, waits for a key and returns "". Nothing given: the empty page runs.
  virtual std::vector<std::string> whyEmpty() { return {}; }
  // Draws what below or beside the list follows the cursor record (a status row), after every
  // full draw and every move by one.
  virtual void status() {}
  // Paints the cursor row on (true) or off (false).
  virtual void highlight(Screen& scr, bool on) { HighlightCursorRow(scr, on); }
  // After the navigation moved the cursor.
  virtual void moved() {}
  // Keys the navigation did not take, letters upper-cased.
  virtual ListAction onKey(ListPage& page, const std::string& key, bool shift) = 0;
};

class ListPage {
public:
  ListPage(Screen& screen, int& cursorRecord, ListSource& source)
      : scr(screen), cursor(cursorRecord), source_(source) {}

  Screen& scr;
  int& cursor; // record number under the highlight; the screen keeps it between uses

  // ClearScreen (unless options.clearOnStart is off), draw, then the key loop until the
  // source's onKey leaves; returns the leave result ("" after an empty list's whyEmpty).
  std::string run();

  // ---- For the source's keys -----------------------------------------------------------------
  // Title, header and the whole page, ending with the cursor row highlighted.
  void draw();
  // Redraws the row that shows record k, if it is on the page.
  void drawRecord(int k);
  bool moveUp();                 // one record back with scrolling; false at the first record
  bool moveDown();               // one record forward with scrolling; false at the last record
  void jumpTo(int k);            // cursor to record k (clamped), whole page redrawn
  void recolour(int row, int k); // paints the row showing record k in its colour
  int records() const { return source_.count(); }
  // The list search: the cursor goes to the first record after (direction 1) or before (-1)
  // the cursor that matches the text; false, cursor unchanged, when none does. The page is
  // not redrawn.
  bool find(std::string_view text, int direction);

private:
  ListSource& source_;

  void drawRow(int row, int k);
  void clampCursor();
  bool saidNothingToChoose(); // an empty list with a reason: shown, a key awaited
  bool navigate(const std::string& key, bool shift);
};

} // namespace zelk
