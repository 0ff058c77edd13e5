// The list page template driven through the headless console with a fake list.
#include "screen/listpage.h"

#include "platform/headless.h"
#include "platform/keyinput.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>

namespace zelk {
namespace {

using platform::HeadlessConsole;

// Gives six characters for record numbers up to 999, the length that FakeList::shown cuts from a
// row, so the two can be compared directly.
std::string recordText(int k) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "REC%03d", k);
  return buf;
}

// A headless console that notes the cursor row's colours whenever a key is asked for. Given
// terminal bytes (one chunk for each read of the terminal), its keys and SHIFT come through
// the terminal's key input instead of the key script.
struct PeekConsole : HeadlessConsole {
  using HeadlessConsole::HeadlessConsole;
  std::string cursorRowWhileWaiting;
  std::deque<std::string> terminalReads;
  platform::KeyInput terminal{[this](int) {
    std::string chunk = terminalReads.empty() ? std::string() : std::move(terminalReads.front());
    if (!terminalReads.empty()) terminalReads.pop_front();
    return chunk;
  }};
  bool fromTerminal = false;
  int emptyPolls = 0;

  platform::KeyPress readKeyPress() override {
    cursorRowWhileWaiting = rowColours(12);
    if (!fromTerminal) return HeadlessConsole::readKeyPress();
    if (terminalReads.empty() && ++emptyPolls > 100) throw platform::KeyScriptExhausted();
    return terminal.next(0);
  }
  bool shiftHeld() override {
    return fromTerminal ? terminal.shiftHeld().value_or(false) : HeadlessConsole::shiftHeld();
  }
};

// A source over n records "REC001".. that counts the lines drawn and leaves on ESC; a test
// puts in the parts it looks at.
struct FakeSource : ListSource {
  int n = 0;
  int drawn = 0;
  std::vector<std::string> keysSeen;
  std::function<ListAction(const std::string& key, bool shift)> keys;
  std::function<int(int k)> colours;
  std::function<void()> heading;
  std::function<std::string(bool shift)> bar;
  std::function<void(Screen&, bool on)> lit;

  int count() override { return n; }
  std::string line(int k) override {
    ++drawn;
    return recordText(k);
  }
  int colour(int k) override { return colours ? colours(k) : ListSource::colour(k); }
  void header() override {
    if (heading) heading();
  }
  std::string keyBar(bool shift) override { return bar ? bar(shift) : std::string(); }
  void highlight(Screen& scr, bool on) override {
    if (lit)
      lit(scr, on);
    else
      ListSource::highlight(scr, on);
  }
  ListAction onKey(ListPage&, const std::string& key, bool shift) override {
    if (keys) return keys(key, shift);
    keysSeen.push_back(key);
    if (shift) keysSeen.back() += "+S";
    if (key == "\x1b") return ListAction::leave("esc");
    return ListAction::stay();
  }
};

// A list page over a FakeSource on a headless screen.
struct FakeList {
  FakeList(int rows, int records, int start = 1)
      : con(rows), scr(con), cursor(start), page(scr, cursor, src), n(src.n), drawn(src.drawn),
        keysSeen(src.keysSeen) {
    DetectScreenRows(scr);
    src.n = records;
  }
  // Runs the page with the script and ESC after it.
  std::string run(const std::string& script) {
    con.type(script + "<Esc>");
    return page.run();
  }
  // The record shown on a row ("" for a blank row).
  std::string shown(int row) const {
    std::string text = con.rowText(row);
    return text == std::string(80, ' ') ? "" : text.substr(0, 6);
  }

  PeekConsole con;
  Screen scr;
  int cursor;
  FakeSource src;
  ListPage page;
  int& n;
  int& drawn;
  std::vector<std::string>& keysSeen;
};

TEST(ListPageTest, CursorRecordStandsOnRow12WithBlankRowsAround) {
  // The list rows are 3 to 22, and record k stands on row 12 + k - cursor. With the cursor on
  // record 1 the nine rows above have no record and stay blank.
  FakeList f(25, 3);
  EXPECT_EQ(f.run(""), "esc");
  for (int row = 3; row <= 11; ++row) EXPECT_EQ(f.shown(row), "") << row;
  EXPECT_EQ(f.shown(12), "REC001");
  EXPECT_EQ(f.shown(13), "REC002");
  EXPECT_EQ(f.shown(14), "REC003");
  for (int row = 15; row <= 22; ++row) EXPECT_EQ(f.shown(row), "") << row;
  EXPECT_EQ(f.con.cursorRowWhileWaiting, std::string(80, 'W'));
  EXPECT_EQ(f.con.rowColours(13), std::string(80, 'w'));
}

TEST(ListPageTest, UpAndDownScrollAndDrawOneNewRow) {
  FakeList f(25, 40, 20);
  f.con.type("<Down>x<Up><Up>x");
  f.src.keys = [&](const std::string& key, bool) {
    if (key == "X") {
      if (f.keysSeen.empty()) {
        // After one Down: the page shows 12..31 and only one line was drawn anew.
        EXPECT_EQ(f.cursor, 21);
        EXPECT_EQ(f.shown(3), "REC012");
        EXPECT_EQ(f.shown(12), "REC021");
        EXPECT_EQ(f.shown(22), "REC031");
        EXPECT_EQ(f.drawn, 21);
        EXPECT_EQ(f.con.rowColours(11), std::string(80, 'w')); // old cursor row unlit
        f.keysSeen.push_back(key);
        return ListAction::stay();
      }
      return ListAction::leave("done");
    }
    return ListAction::stay();
  };
  EXPECT_EQ(f.page.run(), "done");
  EXPECT_EQ(f.cursor, 19);
  EXPECT_EQ(f.shown(3), "REC010");
  EXPECT_EQ(f.shown(12), "REC019");
  EXPECT_EQ(f.shown(22), "REC029");
  EXPECT_EQ(f.drawn, 23);
  EXPECT_EQ(f.con.cursorRowWhileWaiting, std::string(80, 'W'));
  EXPECT_EQ(f.con.rowColours(13), std::string(80, 'w'));
}

TEST(ListPageTest, MovesStopAtTheEndsWithoutDrawing) {
  FakeList f(25, 2);
  // Up is refused at record 1. The first Down moves to record 2, whose bottom row would need
  // record 12, so no line is drawn; the other two Downs are refused.
  f.run("<Up><Down><Down><Down>");
  EXPECT_EQ(f.cursor, 2);
  EXPECT_EQ(f.shown(11), "REC001");
  EXPECT_EQ(f.shown(12), "REC002");
  EXPECT_EQ(f.shown(13), "");
  EXPECT_EQ(f.drawn, 2); // the one Down that moved drew only a blank row
  EXPECT_TRUE(f.keysSeen == std::vector<std::string>{"\x1b"}); // navigation keys not passed on
}

TEST(ListPageTest, PageKeysAreRefusedRatherThanClipped) {
  struct Case {
    int n, start;
    const char* keys;
    int cursor;
  };
  const Case cases[] = {
      {30, 25, "<Right>", 25}, // 25 < 30 - 20 + 1 fails: refused
      {30, 10, "<Right>", 30}, {30, 10, "<PgDn>", 30},
      {30, 11, "<PgDn>", 11},  {30, 20, "<Left>", 20},   // not above ListRows
      {30, 21, "<PgUp>", 1},   {30, 21, "<S><Left>", 1}, // SHIFT means nothing without big jumps
  };
  for (const Case& c : cases) {
    FakeList f(25, c.n, c.start);
    f.run(c.keys);
    EXPECT_EQ(f.cursor, c.cursor) << c.n << " " << c.start << " " << c.keys;
    EXPECT_EQ(f.shown(12), recordText(c.cursor)) << c.keys;
  }
}

TEST(ListPageTest, ShiftOptionsStepTwiceAndJumpFar) {
  struct Case {
    int n, start;
    const char* keys;
    int cursor;
  };
  const Case cases[] = {
      {30, 25, "<S><Up>", 23},      {30, 29, "<S><Down>", 30},     {30, 25, "<Up>", 24},
      {200, 10, "<S><Right>", 60},  {200, 151, "<S><Right>", 151}, // 151 < 200 - 49 fails
      {200, 150, "<S><PgDn>", 150}, {200, 100, "<S><PgDn>", 200},  {200, 101, "<S><PgUp>", 1},
      {200, 50, "<S><Left>", 50},   {200, 30, "<Right>", 50},
  };
  for (const Case& c : cases) {
    FakeList f(25, c.n, c.start);
    f.src.options.shiftDoubleStep = true;
    f.src.options.shiftBigJumps = true;
    f.run(c.keys);
    EXPECT_EQ(f.cursor, c.cursor) << c.n << " " << c.start << " " << c.keys;
    EXPECT_EQ(f.shown(12), recordText(c.cursor)) << c.keys;
  }
}

// kitty tells SHIFT's own presses and releases. A key takes the SHIFT it came with, even when
// SHIFT changed before the list read it; between keys the key bar follows SHIFT as held.
TEST(ListPageTest, AKeyTakesItsOwnShiftWhateverShiftDidAfterIt) {
  const std::string press = "\x1b[57441;2:1u", release = "\x1b[57441;1:3u", esc = "\x1b[27u";
  struct Case {
    const char* what;
    std::vector<std::string> reads;
    int cursor;
    bool shiftLabels; // the key bar showed the SHIFT labels on some pass
  };
  const Case cases[] = {
      {"SHIFT+Down, SHIFT let go before the read", {"", press + "\x1b[1;2B" + release, esc}, 12, true},
      {"Down, SHIFT pressed before the read", {"", "\x1b[B" + press, release + esc}, 11, false},
      {"SHIFT held, then let go, between keys", {press, "", "", release, "", "", esc}, 10, true},
  };
  for (const Case& c : cases) {
    FakeList f(25, 30, 10);
    f.src.options.shiftDoubleStep = true;
    std::vector<bool> bars;
    f.src.bar = [&](bool shift) {
      bars.push_back(shift);
      return std::string(60, shift ? 's' : 'n');
    };
    f.con.fromTerminal = true;
    f.con.terminalReads.assign(c.reads.begin(), c.reads.end());
    EXPECT_EQ(f.page.run(), "esc") << c.what;
    EXPECT_EQ(f.cursor, c.cursor) << c.what;
    EXPECT_EQ(std::count(bars.begin(), bars.end(), true) > 0, c.shiftLabels) << c.what;
    ASSERT_FALSE(bars.empty());
    EXPECT_FALSE(bars.back()) << c.what; // SHIFT is up at the end
  }
}

TEST(ListPageTest, FirstAndLastKeysAreLettersInEitherCase) {
  FakeList f(25, 40, 20);
  f.run("e");
  EXPECT_EQ(f.cursor, 40);
  EXPECT_EQ(f.shown(3), "REC031");
  EXPECT_EQ(f.shown(13), "");

  for (const char* key : {"r", "T"}) {
    FakeList g(25, 40, 20);
    g.run(key);
    EXPECT_EQ(g.cursor, 1) << key;
  }

  FakeList h(25, 40, 20);
  h.src.options.firstKeys = {"R", std::string{'\0', 91}};
  h.src.options.lastKeys = {"E", std::string{'\0', 92}};
  h.run("<S-F9>t");
  EXPECT_EQ(h.cursor, 40);
  EXPECT_TRUE(h.keysSeen == (std::vector<std::string>{"T", "\x1b"}));
}

TEST(ListPageTest, HookKeysAreUpperCasedAndActionsAreDone) {
  FakeList f(25, 5, 3);
  int redraws = 0;
  f.src.heading = [&] {
    ++redraws;
    PrintAt(f.scr, 1, 2, "heading");
  };
  f.src.keys = [&](const std::string& key, bool shift) {
    f.keysSeen.push_back(key + (shift ? "+S" : ""));
    if (key == "D") {
      PrintAt(f.scr, 1, 15, "scribble"); // another screen was here
      return ListAction::redraw();
    }
    if (key == "\r") return ListAction::leave("record " + std::to_string(f.cursor));
    return ListAction::stay();
  };
  f.con.type("q漢<S>ad<Enter>");
  EXPECT_EQ(f.page.run(), "record 3");
  EXPECT_TRUE(f.keysSeen == (std::vector<std::string>{"Q", SJ("漢"), "A+S", "D", "\r"}));
  EXPECT_EQ(redraws, 2);
  EXPECT_EQ(f.con.rowText(2).substr(0, 7), "heading");
  EXPECT_EQ(f.shown(15), ""); // the scribble is gone: record 6 does not exist
}

TEST(ListPageTest, KeyBarAndClockAreShownOnEveryPass) {
  FakeList f(25, 5);
  std::vector<bool> bars;
  f.src.bar = [&](bool shift) {
    bars.push_back(shift);
    return std::string(60, shift ? 's' : 'n');
  };
  f.src.keys = [&](const std::string& key, bool) {
    if (key == "X") f.con.setTime("23:59:58");
    if (key == "\x1b") return ListAction::leave();
    return ListAction::stay();
  };
  f.con.type("x<idle><S>y<Esc>");
  f.page.run();
  EXPECT_TRUE(bars == (std::vector<bool>{false, false, true, false}));
  EXPECT_EQ(f.con.rowBytes(1).substr(31, 8), "23:59:58");
  EXPECT_EQ(f.con.rowText(24).substr(4, 6), "nnnnnn");
}

// What the last screen did (a pad written on leaving a board) is said on the status row of the
// list that comes next, before the first key, not only after one.
TEST(ListPageTest, ANoticeLeftBeforeTheListShowsAtOnce) {
  FakeList f(25, 5);
  SetNotice(f.scr, "written: ABC_D.PAD");
  std::string statusAtFirstKey;
  f.src.keys = [&](const std::string& key, bool) {
    if (statusAtFirstKey.empty()) statusAtFirstKey = f.con.rowText(f.scr.StatusRow);
    return key == "\x1b" ? ListAction::leave() : ListAction::stay();
  };
  f.run("a");
  EXPECT_EQ(statusAtFirstKey.substr(0, 18), "written: ABC_D.PAD");
}

TEST(ListPageTest, ColouredRowsKeepTheirColourWhenTheCursorLeaves) {
  FakeList f(25, 30, 10);
  f.src.colours = [](int k) { return k % 2 == 0 ? 6 : 2; };
  int marked = 0;
  f.src.lit = [&](Screen& scr, bool on) {
    HighlightCursorRow(scr, on);
    if (on) marked = f.cursor;
  };
  f.run("<Down><Down><Up>");
  EXPECT_EQ(f.cursor, 11);
  EXPECT_EQ(marked, 11);
  EXPECT_EQ(f.con.rowColours(11), std::string(80, 'y')); // record 10
  EXPECT_EQ(f.con.cursorRowWhileWaiting, std::string(80, 'W'));
  EXPECT_EQ(f.con.rowColours(13), std::string(80, 'y')); // record 12, the old cursor
  EXPECT_EQ(f.con.rowColours(3), std::string(80, 'y'));  // record 2, drawn by Up
  EXPECT_EQ(f.con.rowColours(4), std::string(80, 'r'));  // record 3
}

// The list search tries the records after (or before) the cursor only, by the source's match.
TEST(ListPageTest, FindMovesToTheNextMatchingRecordEitherWay) {
  struct Case {
    int start, direction;
    const char* text;
    bool found;
    int cursor;
  } cases[] = {
      {1, 1, "REC02", true, 20},   {25, 1, "REC02", true, 26},   {29, 1, "REC02", false, 29},
      {25, -1, "REC02", true, 24}, {20, -1, "REC02", false, 20}, {3, 1, "REC003", false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + c.text);
    FakeList f(25, 29, c.start);
    EXPECT_EQ(f.page.find(c.text, c.direction), c.found);
    EXPECT_EQ(f.cursor, c.cursor);
  }
}

TEST(ListPageTest, RememberedCursorBeyondAShrunkListIsClamped) {
  FakeList f(25, 4, 9);
  f.run("");
  EXPECT_EQ(f.cursor, 4);
  EXPECT_EQ(f.shown(12), "REC004");

  // An empty list puts the cursor on 1, not 0, and the moves leave it there without asking for a
  // line.
  FakeList empty(25, 0, 5);
  empty.run("<Down><Right>e");
  EXPECT_EQ(empty.cursor, 1);
  EXPECT_EQ(empty.drawn, 0);
  for (int row = 3; row <= 22; ++row) EXPECT_EQ(empty.shown(row), "") << row;
}

TEST(ListPageTest, TallScreenUsesAllListRows) {
  FakeList f(30, 40, 1);
  // 30 rows give list rows 3 to 27. With the cursor on record 2, row 27 holds record 2 + 15 = 17,
  // and row 28 is the status row, which the scroll must not touch.
  f.run("<Down>");
  EXPECT_EQ(f.scr.ListRows, 25);
  EXPECT_EQ(f.shown(12), "REC002");
  EXPECT_EQ(f.shown(27), "REC017"); // drawn by the raw road
  EXPECT_EQ(f.shown(28), "");
}

// The terminal's height changes while a list waits for a key (100x35 to 80x25 to 120x40): the
// list is drawn for the new height at once, the cursor record on row 12, every list row
// filled and the key bar on the row above the last; Down then scrolls the new block.
TEST(ListPageTest, ResizedTerminalGetsTheListDrawnForItsHeight) {
  FakeList f(35, 90, 30);
  f.src.bar = [](bool) { return std::string(60, 'k'); };
  struct Seen {
    int rows;
    std::string row12, lastListRow, afterList, keyBar;
  };
  std::vector<Seen> seen;
  f.src.keys = [&](const std::string& key, bool) {
    if (key == "\x1b") return ListAction::leave();
    const int rows = f.con.rows();
    seen.push_back(
        {rows, f.shown(12), f.shown(rows - 3), f.shown(rows - 2), f.con.rowText(rows - 1).substr(4, 6)});
    return ListAction::stay();
  };
  f.con.type("<rows 25>x<rows 40>x<Down>x<Esc>");
  f.page.run();
  const std::vector<Seen> want = {
      {25, "REC030", "REC040", "", "kkkkkk"},
      {40, "REC030", "REC055", "", "kkkkkk"},
      {40, "REC031", "REC056", "", "kkkkkk"},
  };
  ASSERT_EQ(seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(seen[i].rows, want[i].rows) << i;
    EXPECT_EQ(seen[i].row12, want[i].row12) << i;
    EXPECT_EQ(seen[i].lastListRow, want[i].lastListRow) << i;
    EXPECT_EQ(seen[i].afterList, want[i].afterList) << i;
    EXPECT_EQ(seen[i].keyBar, want[i].keyBar) << i;
  }
  EXPECT_EQ(f.scr.ListRows, 35);
}

} // namespace
} // namespace zelk
