// The text-screen layer: geometry, positioned output, colours, attribute painting, block
// scrolls, SHIFT, the key bar and title, help, the input field and child programs.
// Every operation acts on the emulated PC-98 planes of the console (platform/console.h).
#pragma once
#include "platform/bridge.h"
#include "platform/console.h"
#include "platform/keys.h"

#include <optional>
#include <string>
#include <string_view>

namespace zelk {

namespace keys = platform::keys; // the key codes every screen and list compares against

struct Screen {
  explicit Screen(platform::Console& console) : con(console) {}
  platform::Console& con;

  // Geometry, set by DetectScreenRows.
  int ScreenRows = 25;
  int ListRows = 20;
  int KeyBarRow = 24;
  int StatusRow = 23;
  int RowsBelowCursor = 10;
  static constexpr int CursorRow = 12;

  // What the last action wrote where: one line for the status row, shown by the list page
  // after its next draw until a key redraws the row.
  std::string notice;
};

// ---- Text screen and attributes ------------------------------------------------------------
void DetectScreenRows(Screen& scr);
void ClearScreen(Screen& scr);
void PrintAt(Screen& scr, int column, int row, std::string_view text);
void S_COLOR(Screen& scr, int colour, int attribute);
void S_ATRI(Screen& scr, int column1, int row1, int column2, int row2, int colour, int flags);
std::string S_CGET(Screen& scr, int column, int row, int count);
void ScrollBlockDown(Screen& scr, int firstRow, int n);
void ScrollBlockUp(Screen& scr, int firstRow, int n);
void S_COUNT(int& value, int first, int last);
// SHIFT held for the key about to be read, or now where the terminal tells (the key bar).
bool ReadShiftState(Screen& scr);
void WriteConsoleRaw(Screen& scr, std::string_view bytes);
// Row 12 white reversed, or back to white normal.
void HighlightCursorRow(Screen& scr, bool on);
// Row 12 reversed in a colour: a list's cursor record in its own colour.
void HighlightCursorRowIn(Screen& scr, int colour);
// Sets the notice (Shift-JIS), and shows and clears a pending one on the status row.
void SetNotice(Screen& scr, std::string text);
void ShowNotice(Screen& scr);
// A message too long for one row (a host path and a reason) on rows from row on, 79 columns
// each, never splitting a character; every row it touches is blanked first.
void PrintRows(Screen& scr, int row, std::string_view text);
// A failure: the message on rows from 2 on (as PrintRows), a beep, then WaitAnyKey.
void ShowFailure(Screen& scr, std::string_view text);

// The console's plain services.
void Locate(Screen& scr, int row, int column, bool visible);
void SetCursorShape(Screen& scr, int firstScanLine, int lastScanLine);
void Print(Screen& scr, std::string_view text);     // at the cursor, no line end
void PrintLine(Screen& scr, std::string_view text); // at the cursor, with a line end
std::string InKey(Screen& scr);                     // "" when no key is pending
// The same key with the SHIFT it was pressed with (what SHIFT+key commands go by).
platform::KeyPress InKeyWithShift(Screen& scr);
void Beep(Screen& scr);
std::string TimeOfDay(Screen& scr); // "HH:MM:SS"
// The time of day on the title line (row 1, column 32) in green reverse; white normal after.
void ShowClock(Screen& scr);

// ---- Key bar, title, help -----------------------------------------------------------------
void ShowKeyBar(Screen& scr, std::string_view labels); // 60 bytes, ten 6-byte slots
// The screen's keys in words on the last row (below the key bar), cut to 79 bytes, painted
// cyan; the colour is white after.
void ShowKeyHint(Screen& scr, std::string_view hint);
// A prompt's own keys on the last row while it waits: the constructor puts the hint there (""
// leaves the row alone), restore() gives the row back as it was (the screen's hint, or blank).
class PromptHint {
public:
  PromptHint(Screen& scr, std::string_view hint);
  void restore();

private:
  Screen& scr_;
  int row_ = 0; // the row saved; 0 when nothing was shown
  std::string chars_, attrs_;
};
// True when the last row shows a key hint.
bool KeyHintShown(Screen& scr);
void ShowTitle(Screen& scr, std::string_view netName);
// The same title line with another 40-byte title text (the configuration utility's).
void ShowTitleText(Screen& scr, std::string_view title, std::string_view netName);
// Help file 1 or 2: beside ZELK.CFG, else the installed copy (the path beside ZELK.CFG when
// neither exists, so the pager names what is missing).
std::string HelpFilePath(int which, std::string_view configDir);
void ShowHelp(Screen& scr, int which, std::string_view pager, std::string_view configDir);
void WaitAnyKey(Screen& scr);
// Waits for the answer to a "(y/n)" question: true for "Y" in either case only.
bool AskYes(Screen& scr);
// The prompt WaitAnyKey shows (at column 50 of the status row).
const std::string& AnyKeyPrompt();
void MarkFieldEnd(Screen& scr, int column, int row, int width);

// ---- Input field --------------------------------------------------------------------------
// With clock set, ShowClock runs on every poll while the field waits for a key.
std::string S_INPUT4(Screen& scr, int column, int row, int limit, const std::string& initial, int& insert,
                     int colour, std::string& pendingKey, int startPosition, int& cancelled,
                     bool clock = false);

// What a prompt's field shows beside its text.
struct FieldStyle {
  bool endMark = true; // "←" one column after the field's last byte
  bool clock = false;  // the title line's clock goes on while the field waits
  // The keys on the last row while the field waits; "" names RETURN and ESC where the screen
  // shows a hint of its own there, and leaves a blank row alone.
  std::string_view hint = {};
};

// The insert-mode field in white that every prompt uses: nullopt when the user left it with
// ESC. The caller has printed the prompt.
std::optional<std::string> AskField(Screen& scr, int column, int row, int width,
                                    const std::string& initial = {}, int startPosition = 1,
                                    FieldStyle style = {});

// ---- Child programs -----------------------------------------------------------------------
// Settings are the user's own command lines (Shift-JIS); an empty EDITOR or PAGER falls back
// to $VISUAL / $EDITOR / $PAGER, then vi / less. Paths are DOS paths (translated and quoted
// once); the editor and the pager get them through the encoding bridge (platform/bridge.h).
// The host command line for editing the file at hostPath.
std::string EditorCommandLine(std::string_view editorSetting, std::string_view hostPath);
// False when the edited text could not come back (a character Shift-JIS cannot carry, or a
// failed write): the file is unchanged, the edit kept for the next one, and the user was told.
// An edit kept for an owner (platform/bridge.h) goes on only for that owner, with its note.
bool RunEditor(Screen& scr, std::string_view editorSetting, std::string_view path,
               const platform::EditOwner& owner = {}, std::string_view note = {});
void RunFindTool(Screen& scr, std::string_view findSetting, std::string_view fileLine);
void RunPager(Screen& scr, std::string_view pagerSetting, std::string_view path);
// The archive tool's listing stays on the terminal until a key is pressed.
void RunArchiveTool(Screen& scr, std::string_view lzhSetting, std::string_view path);
// The interactive shell; the hint (" EXIT で戻ります。") is shown on the screen and on the real
// terminal before the shell starts.
void RunShell(Screen& scr, std::string_view hint = {});

} // namespace zelk
