// The renderer of the terminal backend: turns the text planes into the bytes that bring a
// terminal (UTF-8, Shift-JIS or EUC-JP) from the last frame it was sent to the new one. Pure (no I/O), so
// tests and the benchmark can look at every byte.
//
// - Only the runs of cells that changed are sent; SGR only when the attribute changes, and
//   then only the parts that change.
// - A row's trailing blanks go as erase-to-end-of-line where the erased cells show the
//   background they should: the SGR then in effect is a normal one (black background), never
//   reverse.
// - The cursor goes by the shortest sequence that is sure to land: CR, CR LF, BS, CHA, CUF,
//   CUP.
// - A block scroll becomes a scroll region (DECSTBM) with index / reverse index; the region
//   stays set until another one is needed (CUP is absolute either way).
// - Every double-byte character covers exactly two columns and every single byte one,
//   whatever width the terminal gives East-Asian-ambiguous characters: such a character is
//   drawn over two blanks and the cursor is placed explicitly after it.
#pragma once
#include "platform/bridge.h"
#include "platform/console.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelk::platform {

struct CursorState {
  int row = 1, col = 1;
  bool visible = true;
  bool block = false; // full block (overwrite) or low bar (insert)
  bool operator==(const CursorState&) const = default;
};

class FrameRenderer {
public:
  explicit FrameRenderer(int rows, ScreenEncoding encoding = ScreenEncoding::Utf8);
  // Shift-JIS text in the screen's encoding (for lines written while a child has the terminal).
  std::string encodeText(std::string_view sjis) const;

  // The terminal's screen is unknown (start, resume, resize): the next render clears it and
  // paints every cell.
  void invalidate();
  // A block scroll was made in the planes since the last render.
  void noteScroll(int firstRow, int n, bool up);
  // True when a render would send anything.
  bool needsRender(const TextPlanes& planes, const CursorState& cursor) const;
  std::string render(const TextPlanes& planes, const CursorState& cursor);
  // The bytes that leave the terminal's modes as they were before us (cursor shown, default
  // shape and colours).
  static std::string resetModes();

private:
  struct Scroll {
    int first, n;
    bool up;
  };
  // What the terminal is known to be in; 0 / -1 for unknown.
  struct TermState {
    int row = 0, col = 0;
    int attr = -1;
  };
  void applyScroll(const Scroll& s, std::string& out);
  void renderRow(const TextPlanes& planes, int row, std::string& out);
  // Sends the dirty cells of columns [0, limit) of a row.
  void sendCells(const TextPlanes& planes, int row, const bool* dirty, int limit, std::string& out);
  void moveTo(int row, int col, std::string& out);
  void setAttr(std::uint8_t attr, std::string& out);
  void setMargins(int top, int bottom, std::string& out);
  // A double-byte character as the terminal is sent it, and whether every terminal draws it
  // two columns wide (else it goes over two blanks with an explicit move after it).
  struct Glyph {
    std::string bytes;
    bool wide = false;
  };
  const Glyph& glyph(std::uint8_t lead, std::uint8_t trail);
  void appendKana(std::uint8_t b, std::string& out) const;

  int rows_;
  std::vector<std::uint8_t> chars_, attrs_; // what the terminal shows
  std::vector<bool> rowKnown_;
  std::vector<Scroll> scrolls_;
  bool cleared_ = false; // the terminal's screen must be cleared first
  TermState term_;
  int marginTop_ = 0, marginBottom_ = 0; // the terminal's scroll region; 0 = unknown
  int cursorShown_ = -1, cursorBlock_ = -1;
  CursorState lastCursor_;
  bool cursorKnown_ = false;
  std::unordered_map<std::uint16_t, Glyph> glyphs_;
  ScreenEncoding encoding_;
};

// True when a terminal is sure to draw the code point two columns wide (East Asian Wide or
// Fullwidth); ambiguous and narrow characters give false.
bool isSurelyWide(std::uint32_t cp);

} // namespace zelk::platform
