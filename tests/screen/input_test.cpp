// The input field, driven through the headless console.
#include "screen/screen.h"

#include "platform/headless.h"
#include "support/sjis_literal.h"
#include "textutil/textutil.h"

#include <gtest/gtest.h>

namespace zelk {
namespace {

using platform::HeadlessConsole;

// Types scripted keys into a headless console, runs one input field over them, and checks the
// returned text and flags together with the screen, cursor and beeps left behind. The script must
// be typed before the field is called, because the field reads it until a key ends the entry. A
// script without such a key ends in KeyScriptExhausted, which some tests use to look at the screen
// while the field is still waiting. Table cases go through runField and come back as an Outcome;
// tests that need the pending key, their own position or a prompt style call S_INPUT4 or AskField
// directly.
struct Outcome {
  std::string text;
  int cancelled = -1;
  int insert = -1;
  int beeps = 0;
};

struct FieldCase {
  const char* name;
  const char* initial; // UTF-8
  // Counted in Shift-JIS bytes, not characters: "ab" with limit 3 refuses 漢, since 2 + 2 = 4.
  int limit;
  // 1 inserts, 0 overwrites.
  int insert;
  // The 1-based byte the cursor starts on; 0 puts it after the text. With "abc" and 2, a typed x
  // lands before b.
  int start;
  const char* keys;   // key script, ending the field
  const char* result; // UTF-8
  // One beep for each refused character; BS or DEL with nothing to delete stays silent.
  int beeps;
};

// Takes pending by value, so what the field writes back to it is lost here; tests that check it
// call S_INPUT4 themselves.
Outcome runField(HeadlessConsole& con, Screen& scr, const FieldCase& c, std::string pending = "") {
  con.type(c.keys);
  Outcome out;
  // Seeded before the call because S_INPUT4 takes the mode from this variable and leaves the mode
  // after <Ins> in it.
  out.insert = c.insert;
  out.text = S_INPUT4(scr, 11, 2, c.limit, SJ(c.initial), out.insert, 7, pending, c.start, out.cancelled);
  out.beeps = con.beeps();
  return out;
}

TEST(InputFieldTest, EditingTable) {
  // Overwriting must not leave half a double-byte character. In "a漢", 字 covers a and the first
  // byte of 漢, so the whole of 漢 goes and only 字 remains, while a one-byte x replaces just the a.
  const FieldCase cases[] = {
      {"insert at the limit beeps", "1234", 4, 1, 0, "5<Enter>", "1234", 1},
      {"insert typed in the middle", "abc", 10, 1, 2, "x<Enter>", "axbc", 0},
      {"insert double-byte needs two bytes", "ab", 3, 1, 0, "漢<Enter>", "ab", 1},
      {"insert double-byte", "ab", 4, 1, 0, "漢<Enter>", "ab漢", 0},
      {"overwrite two singles by one double", "ab", 10, 0, 1, "漢<Enter>", "漢", 0},
      {"overwrite single before double by x", "a漢", 10, 0, 1, "x<Enter>", "x漢", 0},
      {"overwrite single before double by double", "a漢", 10, 0, 1, "字<Enter>", "字", 0},
      {"overwrite double by x", "漢a", 10, 0, 1, "x<Enter>", "xa", 0},
      {"overwrite double by double", "漢a", 10, 0, 1, "字<Enter>", "字a", 0},
      {"overwrite double on the last byte", "ab", 4, 0, 2, "漢<Enter>", "a漢", 0},
      {"overwrite past the end appends", "ab", 4, 0, 0, "c<Enter>", "abc", 0},
      {"overwrite beyond the limit beeps", "ab", 2, 0, 0, "c<Enter>", "ab", 1},
      {"overwrite double at the limit beeps", "abc", 3, 0, 3, "漢<Enter>", "abc", 1},
      {"BS removes a whole double-byte character", "ab漢", 10, 1, 0, "<BS><Enter>", "ab", 0},
      {"BS at the start does nothing", "ab", 10, 1, 1, "<BS><Enter>", "ab", 0},
      {"DEL on a double-byte character", "a漢b", 10, 1, 2, "<Del><Enter>", "ab", 0},
      {"DEL at the end does nothing", "ab", 10, 1, 0, "<Del><Enter>", "ab", 0},
      {"Left steps over a double-byte character", "ab", 10, 1, 0, "漢<Left><Left>x<Enter>", "axb漢", 0},
      {"Right steps over a double-byte character", "漢字", 10, 1, 1, "<Right>x<Enter>", "漢x字", 0},
      {"Right at the end stays", "ab", 10, 1, 0, "<Right>x<Enter>", "abx", 0},
      {"Down to the end, Up to the start", "abc", 10, 1, 2, "<Down>x<Up>y<Enter>", "yabcx", 0},
      {"BS then double-byte and back over it", "a漢", 10, 1, 0, "<BS>字<Left>x<Right>y<Enter>", "ax字y", 0},
      {"half-width katakana is one byte", "", 2, 1, 0, "ｶﾅ<Enter>", "ｶﾅ", 0},
      {"special and control keys are ignored", "ab", 10, 1, 0, "<F1><Tab><Home>c<Enter>", "abc", 0},
      {"a start inside a character goes to its start", "漢字", 10, 1, 2, "x<Enter>", "x漢字", 0},
      {"characters Shift-JIS lacks are refused, not dropped", "A", 10, 1, 0, "😀Bé<Enter>", "AB", 2},
  };
  for (const FieldCase& c : cases) {
    // A new console for each case, so beeps and screen contents don't carry over.
    HeadlessConsole con;
    Screen scr(con);
    DetectScreenRows(scr);
    Outcome out = runField(con, scr, c);
    EXPECT_EQ(out.text, SJ(c.result)) << c.name;
    EXPECT_EQ(out.cancelled, 0) << c.name;
    EXPECT_EQ(out.beeps, c.beeps) << c.name;
    EXPECT_EQ(con.colourCode(), 7) << c.name;
    // The screen shows the result in the field, followed by blanks.
    std::string shown = SJ(c.result);
    // Column 11 is offset 10. The two extra blanks show that removed text was wiped: after BS on
    // "ab漢", the two cells of 漢 must be empty.
    EXPECT_EQ(con.rowBytes(2).substr(10, shown.size() + 2), shown + "  ") << c.name;
  }
}

// The refusal names the character on the status row until the next key.
TEST(InputFieldTest, RefusedCharacterIsNamedUntilTheNextKey) {
  // Without a next key the script runs out while the message still stands, so the exception keeps
  // that moment; with x following, the old status text must be back.
  for (const bool nextKey : {false, true}) {
    HeadlessConsole con;
    Screen scr(con);
    DetectScreenRows(scr);
    PrintAt(scr, 1, scr.StatusRow, "status");
    con.type(nextKey ? "éx<Enter>" : "é");
    int insert = 1, cancelled = 0;
    std::string pending, text;
    if (nextKey)
      text = S_INPUT4(scr, 11, 2, 10, "", insert, 7, pending, 0, cancelled);
    else
      EXPECT_THROW(S_INPUT4(scr, 11, 2, 10, "", insert, 7, pending, 0, cancelled),
                   platform::KeyScriptExhausted);
    EXPECT_EQ(con.beeps(), 1);
    const std::string status = con.rowText(scr.StatusRow);
    EXPECT_EQ(status.starts_with(" シフトJISにない文字は入力できません: U+00E9"), !nextKey) << status;
    EXPECT_EQ(status.starts_with("status  "), nextKey) << status;
    // In the run that throws, text was never assigned and stays empty; in the other, é has left
    // nothing in front of x.
    EXPECT_EQ(text, nextKey ? "x" : "");
  }
}

TEST(InputFieldTest, EscReturnsTheInitialTextAndSetsCancelled) {
  HeadlessConsole con;
  Screen scr(con);
  DetectScreenRows(scr);
  // The edits go below the initial text: "abcxy" less three characters is "ab", yet ESC must give
  // back "abc".
  Outcome out = runField(con, scr, {"esc", "abc", 10, 1, 0, "xy<BS><BS><BS><Esc>", "", 0});
  EXPECT_EQ(out.text, "abc");
  EXPECT_EQ(out.cancelled, 1);
  EXPECT_EQ(con.colourCode(), 7);
}

TEST(InputFieldTest, InsToggleSurvivesAndChangesTheCursorShape) {
  HeadlessConsole con;
  Screen scr(con);
  DetectScreenRows(scr);
  Outcome out = runField(con, scr, {"ins", "ab", 10, 1, 1, "<Ins>x<Enter>", "", 0});
  EXPECT_EQ(out.text, "xb"); // overwrite after the toggle
  EXPECT_EQ(out.insert, 0);
  EXPECT_EQ(con.cursorShapeFirst(), 0);
  EXPECT_TRUE(con.cursorVisible());

  // Same console, now starting in overwrite mode: <Ins> turns insert on, so x goes before a
  // instead of replacing it.
  out = runField(con, scr, {"ins back", "ab", 10, 0, 1, "<Ins>x<Enter>", "", 0});
  EXPECT_EQ(out.text, "xab");
  EXPECT_EQ(out.insert, 1);
  EXPECT_EQ(con.cursorShapeFirst(), 12);
}

TEST(InputFieldTest, LongFieldWrapsOntoTheNextRow) {
  HeadlessConsole con;
  Screen scr(con);
  DetectScreenRows(scr);
  std::string text(100, 'a');
  con.type("<Enter>");
  int insert = 1, cancelled = 0;
  std::string pending;
  // From column 1, bytes 1 to 80 fill row 2 and byte 81 is the first cell of row 3, where the
  // cursor must start.
  S_INPUT4(scr, 1, 2, 120, text, insert, 7, pending, 81, cancelled);
  EXPECT_EQ(con.cursorRow(), 3);
  EXPECT_EQ(con.cursorCol(), 1);
  EXPECT_EQ(con.rowBytes(3).substr(0, 21), std::string(20, 'a') + " ");

  // Right moves from byte 81 to 82, b goes in there, and the cursor ends on byte 83, which is row
  // 3, column 3.
  con.type("<Right>b<Enter>");
  std::string result = S_INPUT4(scr, 1, 2, 120, text, insert, 7, pending, 81, cancelled);
  EXPECT_EQ(result, std::string(81, 'a') + "b" + std::string(19, 'a'));
  EXPECT_EQ(con.rowBytes(3).substr(0, 3), "aba"); // redrawn across the row end
  EXPECT_EQ(con.cursorCol(), 3);
}

TEST(InputFieldTest, PendingKeyIsHandledFirstWithTheRestrictedRules) {
  struct Case {
    const char* initial;
    std::string pending;
    const char* keys;
    const char* result;
  };
  // Two-byte keys are built from a character list because a literal starting with NUL would become
  // an empty string. Keys not taken show in the result: had RETURN or ESC counted, the field would
  // have ended with "x" before y was read, and Up would have given "zxy".
  const Case cases[] = {
      {"", "a", "b<Enter>", "ab"},
      {"x", SJ("漢"), "<Enter>", "x漢"},
      {"xy", "\b", "<Enter>", "x"},
      {"xy", std::string{'\0', 75}, "z<Enter>", "xzy"}, // Left
      {"x", "\r", "y<Enter>", "xy"},                    // RETURN is not taken
      {"x", "\x1b", "y<Enter>", "xy"},                  // nor ESC
      {"xy", std::string{'\0', 72}, "z<Enter>", "xyz"}, // nor Up
  };
  for (const Case& c : cases) {
    HeadlessConsole con;
    Screen scr(con);
    DetectScreenRows(scr);
    con.type(c.keys);
    int insert = 1, cancelled = 0;
    // A copy, since S_INPUT4 writes the last key read back into it and the cases are const.
    std::string pending = c.pending;
    std::string result = S_INPUT4(scr, 11, 2, 10, SJ(c.initial), insert, 7, pending, 0, cancelled);
    EXPECT_EQ(result, SJ(c.result)) << c.initial << "+" << c.keys;
    EXPECT_EQ(pending, "\r"); // the last key read
  }
}

TEST(InputFieldTest, FieldShowsTheInitialTextInItsColour) {
  HeadlessConsole con;
  Screen scr(con);
  DetectScreenRows(scr);
  // Nothing was typed, so the text still stands as the entry drew it.
  con.type("<Enter>");
  int insert = 1, cancelled = 0;
  std::string pending;
  S_INPUT4(scr, 5, 2, 10, "abc", insert, 10, pending, 0, cancelled); // code 10: green reverse
  EXPECT_EQ(con.rowBytes(2).substr(4, 3), "abc");
  // Columns 4 to 8: only the three text cells take the colour, not the cell before them or the
  // first empty one after.
  EXPECT_EQ(con.rowColours(2).substr(3, 5), "wGGGw");
}

// What a prompt's field shows beside its text: the end mark, and the clock while it waits.
TEST(AskFieldStyle, EndMarkAndClock) {
  struct Case {
    FieldStyle style;
    bool mark;
    bool clock;
  };
  const Case cases[] = {{FieldStyle{}, true, false},
                        {FieldStyle{.endMark = false, .clock = true}, false, true},
                        {FieldStyle{.endMark = true, .clock = true}, true, true}};
  for (const Case& c : cases) {
    HeadlessConsole con(25);
    Screen scr(con);
    // A placeholder where the clock goes, so a prompt without a clock can be seen to leave it
    // alone.
    PrintAt(scr, 32, 1, "--:--:--");
    con.type("ab<Enter>");
    EXPECT_EQ(AskField(scr, 11, 2, 4, {}, 1, c.style), std::optional<std::string>("ab"));
    // The four-byte field covers columns 11 to 14; the mark is one double-byte character in
    // columns 16 and 17, after a gap.
    EXPECT_EQ(con.rowBytes(2).substr(15, 2), c.mark ? "\x81\xa9" : "  ");
    EXPECT_EQ(con.rowBytes(1).substr(31, 8), c.clock ? "12:34:56" : "--:--:--");
    EXPECT_EQ(con.rowColours(2).substr(10, 2), "ww"); // the field's own colour after the clock
  }
}

// While the field waits for a key the cursor stands in it, clock or none.
TEST(AskFieldStyle, CursorWaitsInTheField) {
  for (const FieldStyle style : {FieldStyle{}, FieldStyle{.endMark = false, .clock = true}}) {
    HeadlessConsole con(25);
    Screen scr(con);
    con.setIdleAllowance(3);
    // No Enter, so the prompt is still waiting when the script runs out.
    con.type("ab");
    EXPECT_THROW(AskField(scr, 11, 2, 4, {}, 1, style), platform::KeyScriptExhausted);
    EXPECT_EQ(con.cursorRow(), 2) << style.clock;
    // Start column 11 plus the two typed characters. The clock is drawn on row 1, so the cursor
    // has to be back in the field afterwards.
    EXPECT_EQ(con.cursorCol(), 13) << style.clock;
    EXPECT_TRUE(con.cursorVisible()) << style.clock;
  }
}

// While a prompt waits the last row names its keys (its own, or the plain ones over a screen's
// hint); the row as it was comes back after.
TEST(AskFieldStyle, HintRowWhileThePromptWaits) {
  struct Case {
    const char* screenHint; // "" for a blank last row
    const char* ownHint;
    const char* waiting; // the last row while the field waits
  } cases[] = {
      {" ↑↓ 移動   F 検索", "", " RETURN 決定   ESC 取消"},
      {"", "", ""},
      {"", " RETURN 登録", " RETURN 登録"},
      {" F 検索", " RETURN 登録", " RETURN 登録"},
  };
  for (const Case& c : cases) {
    const std::string own = SJ(c.ownHint);
    const FieldStyle style{.hint = own};
    // Two runs, because a prompt cut off by the exception can show only the waiting row; the
    // restored row needs one that ends with Enter.
    for (const bool waiting : {true, false}) {
      HeadlessConsole con(25);
      Screen scr(con);
      // Skipped for "", leaving the last row blank; the plain key names then must not appear
      // either, as the second case expects.
      if (*c.screenHint) ShowKeyHint(scr, SJ(c.screenHint));
      // Taken before the prompt opens, colours too, since the row must come back in both.
      const std::string bytes = con.rowBytes(25), colours = con.rowColours(25);
      if (waiting) {
        con.setIdleAllowance(1);
        con.type("ab");
        EXPECT_THROW(AskField(scr, 11, 2, 4, {}, 1, style), platform::KeyScriptExhausted);
        EXPECT_EQ(trimRightAscii(con.rowText(25)), c.waiting) << c.screenHint << c.ownHint;
        EXPECT_EQ(con.cursorRow(), 2);
        continue;
      }
      con.type("ab<Enter>");
      EXPECT_EQ(AskField(scr, 11, 2, 4, {}, 1, style), std::optional<std::string>("ab"));
      EXPECT_EQ(con.rowBytes(25), bytes) << c.screenHint << c.ownHint;
      EXPECT_EQ(con.rowColours(25), colours) << c.screenHint << c.ownHint;
    }
  }
}

} // namespace
} // namespace zelk
