// The console of the DOS stand-in: an emulated PC-98 text screen (character and attribute
// planes, 80 columns) with the console's cursor, colour code, plain output and key input.
//
// Everything written lands in the planes only. A backend shows them: the terminal backend
// renders the planes to a real terminal by difference, the plain backend (standard output not
// a terminal) prints console text as lines, and the headless backend keeps them for tests.
#pragma once
#include "platform/keys.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::platform {

constexpr int kColumns = 80;
// The fewest rows a screen has, whatever the terminal started with.
constexpr int kMinRows = 25;
// The rows at the bottom of every screen (status, key bar, the last row): they stay at the
// bottom when the height changes.
constexpr int kBottomRows = 3;

// Attribute byte: colour (PC-98 order) << 5 | reverse 4 | blink 2 | visible 1.
constexpr std::uint8_t kAttrVisible = 1;
constexpr std::uint8_t kAttrBlink = 2;
constexpr std::uint8_t kAttrReverse = 4;
constexpr std::uint8_t kAttrWhite = 7 * 32 + kAttrVisible;

struct TextPlanes {
  int rows = 25;
  std::vector<std::uint8_t> chars; // rows * 80, one byte per cell
  std::vector<std::uint8_t> attrs; // rows * 80

  void resize(int newRows);
  // 1-based row and column.
  std::uint8_t& ch(int row, int col) { return chars[static_cast<size_t>((row - 1) * kColumns + col - 1)]; }
  std::uint8_t& at(int row, int col) { return attrs[static_cast<size_t>((row - 1) * kColumns + col - 1)]; }
  std::uint8_t ch(int row, int col) const {
    return chars[static_cast<size_t>((row - 1) * kColumns + col - 1)];
  }
  std::uint8_t at(int row, int col) const {
    return attrs[static_cast<size_t>((row - 1) * kColumns + col - 1)];
  }
};

// How a cell takes part in a character: a single-byte character (or a byte that cannot
// start a pair), the lead or the trail half of a double-byte character.
enum class CellKind : std::uint8_t { Single, Lead, Trail };
inline bool isTrailByte(std::uint8_t c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }
// Classifies the 80 cells of one row (a pair never crosses the row end).
void classifyRow(const std::uint8_t* rowChars, CellKind* kinds);

class Console {
public:
  explicit Console(int rows);
  virtual ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  int rows() const { return planes_.rows; }
  TextPlanes& planes() { return planes_; }
  const TextPlanes& planes() const { return planes_; }

  // ---- the console's own state (as the DOS console keeps it) -------------------------------
  void setCursor(int row, int col); // 1-based
  int cursorRow() const { return cursorRow_; }
  int cursorCol() const { return cursorCol_; }
  void setCursorVisible(bool visible);
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorShape(int firstScanLine, int lastScanLine); // 12..14 bar, 0..14 block
  int cursorShapeFirst() const { return shapeFirst_; }
  int cursorShapeLast() const { return shapeLast_; }
  // Console colour code 0..31: console-order colour + 8 * attribute code.
  void setColourCode(int code);
  int colourCode() const { return colourCode_; }
  // The attribute byte that console output currently writes.
  std::uint8_t currentAttribute() const;

  void clear();                          // blanks every row, cursor home, colour 7
  void write(std::string_view sjis);     // at the cursor; wraps at column 80, scrolls at the bottom
  void writeLine(std::string_view sjis); // text, then the line end (CR LF)
  // DOS function 09h: bytes up to the first "$"; interprets ESC "[" r ";" c "f",
  // ESC "[47m" (reverse white), ESC "[37m" (white), LF and CR.
  void writeRaw(std::string_view bytes);
  // Moves rows first+1..first+n-1 up by one (up) or rows first..first+n-2 down by one.
  void scrollBlock(int firstRow, int n, bool up);
  // The terminal's height changed: the planes take newRows (at least kMinRows). The rows from
  // the top stay, the kBottomRows last ones move to the new bottom (with the cursor when it is
  // there), rows in between are blank, so a screen waiting for a key still shows its furniture
  // until it is drawn again for the new height.
  void changeRows(int newRows);

  // ---- the backend --------------------------------------------------------------------------
  // A key without waiting long, together with the SHIFT it was pressed with: empty bytes
  // when none is pending (a short sleep first, so an idle poll loop costs no CPU), else one
  // byte, a two-byte Shift-JIS character, or NUL + code (platform/keys.h).
  virtual KeyPress readKeyPress() = 0;
  std::string readKey() { return readKeyPress().bytes; }
  // True when SHIFT is held for the key about to be read (or live, where the terminal tells):
  // what shows SHIFT's state between keys. A key read takes its own SHIFT from readKeyPress.
  virtual bool shiftHeld() = 0;
  virtual void beep() = 0;
  // Sends what changed to the real screen (no-op headless).
  virtual void flush() = 0;
  // Local time of day "HH:MM:SS", and the date as year, month, day.
  virtual std::string timeOfDay() = 0;
  virtual void today(int& year, int& month, int& day) = 0;
  // Hand the terminal to a child program and take it back (the next flush repaints all).
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // While suspended: show a line on the real terminal (a hint before a child program), and
  // wait for one key there (after a child whose output the user must read). The planes are
  // not visible then, so this cannot go through them.
  virtual void showWhileSuspended(std::string_view /*sjisLine*/) {}
  // The same at a place of the real screen (1-based), and the blanking of that screen.
  virtual void showAtWhileSuspended(int /*row*/, int /*col*/, std::string_view sjisText) {
    showWhileSuspended(sjisText);
  }
  virtual void clearWhileSuspended() {}
  virtual void waitKeyWhileSuspended() {}
  // True for a real full-screen terminal.
  virtual bool isInteractive() const = 0;

protected:
  // Hooks for renderers: a block scroll was made in the planes; a line of console text ended
  // (the plain backend prints it).
  virtual void onScroll(int /*firstRow*/, int /*n*/, bool /*up*/) {}
  virtual void onLineEnd() {}
  virtual void onText(std::string_view /*sjis*/) {}

  // Stores text at the cursor in the given attribute, as console output does.
  void putText(std::string_view sjis, std::uint8_t attr, bool raw);
  void lineFeed();
  // Blanks the other half of any double-byte character that cells col..col+width-1 cut.
  void releaseCells(int row, int col, int width);

  TextPlanes planes_;
  int cursorRow_ = 1, cursorCol_ = 1;
  bool cursorVisible_ = true;
  int shapeFirst_ = 12, shapeLast_ = 14;
  int colourCode_ = 7;
  bool rawReverse_ = false; // ESC [47m state of the raw escape road
};

// The console for this process: the full-screen terminal when standard output is a
// terminal (at least 80x25, else an error message and nullptr), the plain line printer
// otherwise.
// plainOnly: the plain line printer even on a terminal (batch modes whose output should stay
// in the terminal's scrollback).
std::unique_ptr<Console> openConsole(std::string& error, bool plainOnly = false);
// Restores the terminal (raw mode, alternate screen) if a full-screen console is active;
// safe to call from the fatal-error path.
void restoreTerminal();

} // namespace zelk::platform
