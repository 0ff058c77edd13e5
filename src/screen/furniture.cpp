// The fixed furniture of the browsers: key bar, title line, help, the pause, the field marker.
#include "screen/screen.h"
#include "screen/screen_internal.h"

#include "platform/files.h"
#include "platform/installdir.h"
#include "textutil/textutil.h"

#include <string>

namespace zelk {

namespace {
constexpr int kSlotBytes = 6;
// Slots stand 7 columns apart, which leaves one blank between 6-byte labels; the step from 33 to
// 43 sets the two groups of five apart. The last slot ends at column 76.
constexpr int kSlotColumns[10] = {5, 12, 19, 26, 33, 43, 50, 57, 64, 71};
constexpr int kHintColour = 5; // cyan
// Composed as S_ATRI composes a cell, so KeyHintShown can recognise a painted hint row;
// ShowKeyHint must go on painting this colour and these flags.
constexpr std::uint8_t kHintAttribute = kHintColour * 32 + platform::kAttrVisible;
} // namespace

void ShowKeyBar(Screen& scr, std::string_view labels) {
  // Cutting and then padding to exactly 60 bytes keeps each substr() below in range and lets a
  // short label blank out its whole slot.
  std::string text(labels.substr(0, 10 * kSlotBytes));
  text.resize(10 * kSlotBytes, ' ');
  for (int i = 0; i < 10; ++i) {
    std::string_view slot = std::string_view(text).substr(static_cast<size_t>(i * kSlotBytes), kSlotBytes);
    writeRawText(scr, scr.KeyBarRow, kSlotColumns[i], "\x1b[47m", slot);
  }
  WriteConsoleRaw(scr, "\x1b[1;1f\x1b[37m\n\r$");
}

void ShowKeyHint(Screen& scr, std::string_view hint) {
  S_COLOR(scr, 7, 0);
  // The last cell stays untouched: a terminal may scroll when it is written.
  PrintAt(scr, 1, scr.ScreenRows, fitField(hint, 79));
  S_ATRI(scr, 1, scr.ScreenRows, 79, scr.ScreenRows, kHintColour, 1);
}

PromptHint::PromptHint(Screen& scr, std::string_view hint) : scr_(scr) {
  if (hint.empty()) return;
  row_ = scr.ScreenRows;
  const platform::TextPlanes& planes = scr.con.planes();
  for (int c = 1; c <= platform::kColumns; ++c) {
    chars_ += static_cast<char>(planes.ch(row_, c));
    attrs_ += static_cast<char>(planes.at(row_, c));
  }
  // ShowKeyHint moves the cursor and changes the colour, so both are put back for the caller's
  // prompt.
  const int row = scr.con.cursorRow(), column = scr.con.cursorCol(), colour = scr.con.colourCode();
  ShowKeyHint(scr, hint);
  scr.con.setCursor(row, column);
  scr.con.setColourCode(colour);
}

void PromptHint::restore() {
  // A screen that changed its height meanwhile is drawn anew by its owner.
  if (row_ == 0 || row_ != scr_.ScreenRows || scr_.con.rows() < row_) return;
  platform::TextPlanes& planes = scr_.con.planes();
  for (int c = 1; c <= platform::kColumns; ++c) {
    planes.ch(row_, c) = static_cast<std::uint8_t>(chars_[static_cast<size_t>(c - 1)]);
    planes.at(row_, c) = static_cast<std::uint8_t>(attrs_[static_cast<size_t>(c - 1)]);
  }
  // A second restore() then returns at once instead of putting old cells over whatever the row
  // shows by then.
  row_ = 0;
}

bool KeyHintShown(Screen& scr) { return scr.con.planes().at(scr.ScreenRows, 1) == kHintAttribute; }

void ShowTitle(Screen& scr, std::string_view netName) {
  // The visible text ends at byte 24, so the time printed over it at column 32 falls on the
  // title's blanks.
  static const std::string title = sjis("   ＺＥＬＫ Version 2.10                ");
  ShowTitleText(scr, title, netName);
}

void ShowTitleText(Screen& scr, std::string_view title, std::string_view netName) {
  Locate(scr, 1, 1, false);
  S_COLOR(scr, 4, 1);
  PrintLine(scr, title);
  Locate(scr, 1, 32, false);
  PrintLine(scr, TimeOfDay(scr));
  Locate(scr, 1, 45, false);
  // Cut by whole characters so that a double-byte character never shows as half a glyph.
  if (!netName.empty()) PrintLine(scr, cutBytes(netName, 36));
  S_ATRI(scr, 41, 1, 80, 1, 5, 5);
}

std::string HelpFilePath(int which, std::string_view configDir) {
  const char* name = which == 1 ? "zelkhlp1.txt" : "zelkhlp2.txt";
  // Nothing is put between directory and name, so configDir must end in its separator; the same
  // holds for the installed directory.
  std::string path = std::string(configDir) + name;
  // Beside ZELK.CFG first, so a user's own copy wins; the installed one otherwise.
  if (!platform::fileExists(path)) {
    const std::string installed = platform::installedDataDir();
    if (!installed.empty() && platform::fileExists(installed + name)) return installed + name;
  }
  return path;
}

void ShowHelp(Screen& scr, int which, std::string_view pager, std::string_view configDir) {
  RunPager(scr, pager, HelpFilePath(which, configDir));
}

const std::string& AnyKeyPrompt() {
  static const std::string prompt = sjis("   何かｷｰを押してください  ");
  return prompt;
}

void SetNotice(Screen& scr, std::string text) { scr.notice = std::move(text); }

void ShowNotice(Screen& scr) {
  if (scr.notice.empty()) return;
  S_COLOR(scr, 7, 0);
  PrintAt(scr, 1, scr.StatusRow, fitField(scr.notice, 79));
  scr.notice.clear();
}

// Runs at least once, so an empty text still blanks one row. Text that would reach StatusRow is
// dropped, which leaves that row to the prompt ShowFailure puts up next.
void PrintRows(Screen& scr, int row, std::string_view text) {
  do {
    std::string piece = cutBytes(text, 79);
    // If cutBytes gives nothing back, taking one byte keeps the loop moving towards its end.
    if (piece.empty()) piece = std::string(text.substr(0, 1));
    text.remove_prefix(piece.size());
    PrintAt(scr, 1, row++, fitField(piece, 79));
  } while (!text.empty() && row < scr.StatusRow);
}

void ShowFailure(Screen& scr, std::string_view text) {
  PrintRows(scr, 2, text);
  Beep(scr);
  WaitAnyKey(scr);
}

void WaitAnyKey(Screen& scr) {
  PrintAt(scr, 50, scr.StatusRow, AnyKeyPrompt());
  // Keys typed before the prompt appeared must not answer it.
  while (!InKey(scr).empty()) {
  }
  while (InKey(scr).empty()) {
  }
  ClearScreen(scr);
}

bool AskYes(Screen& scr) {
  std::string key;
  while ((key = InKey(scr)).empty()) {
  }
  return key == "Y" || key == "y";
}

void MarkFieldEnd(Screen& scr, int column, int row, int width) {
  // In insert mode the cursor can stand one column past a full field, and the mark leaves that
  // column free: column 10, width 20 fills 10 to 29, and the arrow starts at 31.
  scr.con.setCursor(row, column + width + 1);
  PrintLine(scr, "\x81\xa9"); // "←"
}

} // namespace zelk
