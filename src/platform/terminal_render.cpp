#include "platform/terminal_render.h"
#include "platform/bridge.h"
#include "platform/sjis.h"

#include <algorithm>
#include <cstring>

namespace zelk::platform {

namespace {

constexpr std::uint8_t kBlank = 0x20;

// PC-98 colour order (black, blue, red, magenta, green, cyan, yellow, white) to ANSI colours.
constexpr char kAnsiColour[8] = {'0', '4', '1', '5', '2', '6', '3', '7'};

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

// A single-byte cell that the renderer sends as a blank.
bool drawnBlank(std::uint8_t b) { return b <= 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA1) || b >= 0xE0; }

// A cell that erasing leaves as it should look: a blank on the normal (black) background.
bool erasable(std::uint8_t ch, std::uint8_t attr, CellKind kind) {
  if (kind != CellKind::Single) return false;
  if (!(attr & kAttrVisible)) return true; // drawn as a blank, reverse and blink off
  return !(attr & kAttrReverse) && drawnBlank(ch);
}

std::string csi(int n, char final) {
  std::string s = "\x1b[";
  if (n != 1) s += std::to_string(n);
  s += final;
  return s;
}

} // namespace

bool isSurelyWide(std::uint32_t cp) {
  struct Range {
    std::uint32_t lo, hi;
  };
  static constexpr Range ranges[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
      {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD},
  };
  for (const auto& r : ranges)
    if (cp >= r.lo && cp <= r.hi) return true;
  return false;
}

FrameRenderer::FrameRenderer(int rows, ScreenEncoding encoding)
    : rows_(rows), chars_(static_cast<size_t>(rows * kColumns), kBlank),
      attrs_(static_cast<size_t>(rows * kColumns), kAttrWhite), rowKnown_(static_cast<size_t>(rows), false),
      encoding_(encoding) {
  invalidate();
}

std::string FrameRenderer::encodeText(std::string_view sjis) const {
  return sjisToScreenEncoding(encoding_, sjis);
}

// Half-width katakana (one cell).
void FrameRenderer::appendKana(std::uint8_t b, std::string& out) const {
  if (encoding_ == ScreenEncoding::ShiftJis) {
    out += static_cast<char>(b);
  } else if (encoding_ == ScreenEncoding::EucJp) {
    out += '\x8E';
    out += static_cast<char>(b);
  } else { // U+FF61..
    appendUtf8(0xFF61 + (b - 0xA1), out);
  }
}

void FrameRenderer::invalidate() {
  cleared_ = true;
  std::fill(rowKnown_.begin(), rowKnown_.end(), false);
  scrolls_.clear();
  term_ = TermState{};
  marginTop_ = marginBottom_ = 0;
  cursorShown_ = cursorBlock_ = -1;
  cursorKnown_ = false;
}

void FrameRenderer::noteScroll(int firstRow, int n, bool up) {
  if (!cleared_) scrolls_.push_back({firstRow, n, up});
}

bool FrameRenderer::needsRender(const TextPlanes& planes, const CursorState& cursor) const {
  if (cleared_ || !scrolls_.empty() || !cursorKnown_ || !(cursor == lastCursor_)) return true;
  if (planes.rows != rows_) return true;
  return std::memcmp(planes.chars.data(), chars_.data(), chars_.size()) != 0 ||
         std::memcmp(planes.attrs.data(), attrs_.data(), attrs_.size()) != 0;
}

std::string FrameRenderer::resetModes() { return "\x1b[0m\x1b[?25h\x1b[0 q"; }

void FrameRenderer::moveTo(int row, int col, std::string& out) {
  if (row == term_.row && col == term_.col) return;
  std::string best = "\x1b[";
  if (row != 1 || col != 1) appendNumber(best, row);
  if (col != 1) {
    best += ';';
    appendNumber(best, col);
  }
  best += 'H';
  // On the cursor's own row (from = its column, 0 when unknown): CR and CHA land whatever
  // the column; BS and CUF need it.
  const auto onRow = [&](std::string prefix, int from) {
    if (col == from) return prefix;
    if (col == 1) return prefix + "\r";
    std::string b = prefix + "\x1b[" + std::to_string(col) + "G";
    if (from > 0 && col > from && prefix.size() + csi(col - from, 'C').size() < b.size())
      b = prefix + csi(col - from, 'C');
    if (from > 0 && col < from && from - col <= 2)
      b = prefix + std::string(static_cast<size_t>(from - col), '\b');
    return b;
  };
  std::string other;
  if (row == term_.row) other = onRow("", term_.col);
  // LF goes one row down (output is raw: no CR added) unless it would scroll.
  else if (term_.row > 0 && row == term_.row + 1 && marginBottom_ > 0 && term_.row != marginBottom_ &&
           term_.row < rows_)
    other = onRow("\n", term_.col);
  if (!other.empty() && other.size() < best.size()) best = std::move(other);
  out += best;
  term_.row = row;
  term_.col = col;
}

void FrameRenderer::setAttr(std::uint8_t attr, std::string& out) {
  if (attr == term_.attr) return;
  const char colour[3] = {'3', kAnsiColour[attr >> 5], 0};
  std::string full = std::string("\x1b[0;") + colour + ";40";
  if (attr & kAttrReverse) full += ";7";
  if (attr & kAttrBlink) full += ";5";
  full += 'm';
  if (term_.attr >= 0) {
    // Only what changes; the background stays black from the full form.
    const auto old = static_cast<std::uint8_t>(term_.attr);
    std::string part;
    const auto add = [&](const char* p) {
      if (!part.empty()) part += ';';
      part += p;
    };
    if ((old >> 5) != (attr >> 5)) add(colour);
    if ((old ^ attr) & kAttrReverse) add(attr & kAttrReverse ? "7" : "27");
    if ((old ^ attr) & kAttrBlink) add(attr & kAttrBlink ? "5" : "25");
    if (part.size() + 3 < full.size()) full = part.empty() ? std::string() : "\x1b[" + part + "m";
  }
  out += full;
  term_.attr = attr;
}

void FrameRenderer::setMargins(int top, int bottom, std::string& out) {
  if (top == marginTop_ && bottom == marginBottom_) return;
  out += "\x1b[";
  if (top != 1 || bottom != rows_) {
    appendNumber(out, top);
    out += ';';
    appendNumber(out, bottom);
  }
  out += 'r';
  marginTop_ = top;
  marginBottom_ = bottom;
  term_.row = term_.col = 0; // DECSTBM homes the cursor
}

const FrameRenderer::Glyph& FrameRenderer::glyph(std::uint8_t lead, std::uint8_t trail) {
  const auto key = static_cast<std::uint16_t>(lead << 8 | trail);
  auto it = glyphs_.find(key);
  if (it != glyphs_.end()) return it->second;
  const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  std::string g = sjisToUtf8(std::string_view(pair, 2), Unconvertible::Replace);
  // The PC-98's own horizontal rule pieces (row 12 of its extension, used for the rules of the
  // mail viewer) have no Unicode character; a horizontal box-drawing line stands for them.
  if (lead == 0x86 && (trail == 0xAA || trail == 0xAB)) g = "\xE2\x94\x80"; // ─
  // A code without a character shows as the geta mark, two columns like any double-byte code.
  if (g.empty() || g.find("\xEF\xBF\xBD") != std::string::npos) g = "\xE3\x80\x93";
  Glyph out{g, isSurelyWide(firstCodePoint(g))};
  if (encoding_ == ScreenEncoding::ShiftJis) {
    out.bytes = utf8ToSjis(g, Unconvertible::Replace);
  } else if (encoding_ == ScreenEncoding::EucJp) {
    // What EUC-JP lacks (the NEC and IBM extensions) shows as the geta mark.
    out.bytes = utf8ToCodeset(kEucJpCodeset, g);
    if (out.bytes.size() != 2) out.bytes = "\xA2\xAE";
  }
  return glyphs_.emplace(key, std::move(out)).first->second;
}

void FrameRenderer::applyScroll(const Scroll& s, std::string& out) {
  const int first = std::max(1, s.first), last = std::min(rows_, s.first + s.n - 1);
  if (last - first < 1) return;
  // The line the terminal opens takes the current background: a normal SGR makes it black.
  // White, when it must change: list rows are mostly white.
  if (term_.attr < 0 || (term_.attr & kAttrReverse)) setAttr(kAttrWhite, out);
  setMargins(first, last, out);
  // Index and reverse index work from any column of the margin row.
  if (s.up) {
    if (term_.row != last) moveTo(last, 1, out);
    out += '\n'; // LF at the bottom margin is an index
    if (term_.col != 1) term_.col = 0;
  } else {
    if (term_.row != first) moveTo(first, 1, out);
    out += "\x1b"
           "M";
  }
  const size_t w = kColumns;
  const size_t top = static_cast<size_t>(first - 1) * w, count = static_cast<size_t>(last - first) * w;
  for (auto* plane : {&chars_, &attrs_}) {
    std::uint8_t* base = plane->data() + top;
    if (s.up)
      std::memmove(base, base + w, count);
    else
      std::memmove(base + w, base, count);
  }
  const int opened = s.up ? last : first;
  std::fill_n(chars_.begin() + static_cast<long>((opened - 1) * kColumns), kColumns, kBlank);
  std::fill_n(attrs_.begin() + static_cast<long>((opened - 1) * kColumns), kColumns, kAttrWhite);
  if (s.up) {
    for (int r = first; r < last; ++r)
      rowKnown_[static_cast<size_t>(r - 1)] = rowKnown_[static_cast<size_t>(r)];
  } else {
    for (int r = last; r > first; --r)
      rowKnown_[static_cast<size_t>(r - 1)] = rowKnown_[static_cast<size_t>(r - 2)];
  }
}

void FrameRenderer::sendCells(const TextPlanes& planes, int row, const bool* dirty, int limit,
                              std::string& out) {
  const size_t base = static_cast<size_t>((row - 1) * kColumns);
  const std::uint8_t* cc = planes.chars.data() + base;
  const std::uint8_t* ca = planes.attrs.data() + base;
  CellKind nk[kColumns];
  classifyRow(cc, nk);
  constexpr int kMaxGap = 4; // re-sending a few clean cells is cheaper than a cursor move
  int c = 0;
  while (c < limit) {
    if (!dirty[c]) {
      ++c;
      continue;
    }
    int end = c, j = c;
    while (j < limit) {
      const int w = nk[j] == CellKind::Lead ? 2 : 1;
      if (dirty[j])
        end = j + w;
      else if (j - end >= kMaxGap)
        break;
      j += w;
    }
    for (int k = c; k < end;) {
      const int w = nk[k] == CellKind::Lead ? 2 : 1;
      const std::uint8_t attr = ca[k];
      const bool visible = attr & kAttrVisible;
      moveTo(row, k + 1, out);
      setAttr(visible ? attr : static_cast<std::uint8_t>(attr & ~(kAttrReverse | kAttrBlink)), out);
      if (w == 2) {
        const Glyph& g = glyph(cc[k], cc[k + 1]);
        if (visible && g.wide) {
          out += g.bytes;
          term_.col += 2;
        } else {
          // Ambiguous width: two blanks first, the character over them, then an explicit move.
          out += "  ";
          term_.col += 2;
          if (visible) {
            moveTo(row, k + 1, out);
            out += g.bytes;
            term_.col = 0;
          }
        }
      } else {
        const std::uint8_t b = cc[k];
        if (!visible || drawnBlank(b)) {
          out += ' ';
        } else if (b >= 0xA1) {
          appendKana(b, out);
        } else {
          out += static_cast<char>(b);
        }
        term_.col += 1;
      }
      if (term_.col > kColumns) term_.col = 0; // pending wrap: position unknown
      k += w;
    }
    c = end;
  }
}

void FrameRenderer::renderRow(const TextPlanes& planes, int row, std::string& out) {
  const size_t base = static_cast<size_t>((row - 1) * kColumns);
  const std::uint8_t* cc = planes.chars.data() + base;
  const std::uint8_t* ca = planes.attrs.data() + base;
  std::uint8_t* oc = chars_.data() + base;
  std::uint8_t* oa = attrs_.data() + base;
  const bool known = rowKnown_[static_cast<size_t>(row - 1)];
  if (known && std::memcmp(cc, oc, kColumns) == 0 && std::memcmp(ca, oa, kColumns) == 0) return;

  CellKind nk[kColumns], ok[kColumns];
  classifyRow(cc, nk);
  classifyRow(oc, ok);
  bool dirty[kColumns];
  for (int c = 0; c < kColumns; ++c) dirty[c] = !known || cc[c] != oc[c] || ca[c] != oa[c] || nk[c] != ok[c];
  for (int c = 0; c < kColumns; ++c) {
    if (nk[c] == CellKind::Lead && (dirty[c] || dirty[c + 1])) dirty[c] = dirty[c + 1] = true;
  }

  // Trailing cells an erase leaves right; worth it when any of them must change.
  int tail = kColumns;
  while (tail > 0 && erasable(cc[tail - 1], ca[tail - 1], nk[tail - 1])) --tail;
  bool dirtyTail = false;
  for (int c = tail; c < kColumns; ++c) dirtyTail = dirtyTail || dirty[c];
  const TermState before = term_;
  std::string sent;
  sendCells(planes, row, dirty, kColumns, sent);
  if (dirtyTail) {
    const TermState afterSent = term_;
    term_ = before;
    std::string erased;
    sendCells(planes, row, dirty, tail, erased);
    moveTo(row, tail + 1, erased);
    if (term_.attr < 0)
      setAttr(kAttrWhite, erased);
    else if (term_.attr & kAttrReverse)
      setAttr(static_cast<std::uint8_t>(term_.attr & ~kAttrReverse), erased);
    erased += "\x1b[K";
    if (erased.size() < sent.size())
      sent.swap(erased);
    else
      term_ = afterSent;
  }
  out += sent;
  std::memcpy(oc, cc, kColumns);
  std::memcpy(oa, ca, kColumns);
  rowKnown_[static_cast<size_t>(row - 1)] = true;
}

std::string FrameRenderer::render(const TextPlanes& planes, const CursorState& cursor) {
  std::string out;
  if (planes.rows != rows_) {
    rows_ = planes.rows;
    chars_.assign(static_cast<size_t>(rows_ * kColumns), kBlank);
    attrs_.assign(static_cast<size_t>(rows_ * kColumns), kAttrWhite);
    rowKnown_.assign(static_cast<size_t>(rows_), false);
    invalidate();
  }
  if (cleared_) {
    // Erased in black: the terminal's own background (white in some) must not show beside
    // or below the 80 columns of a larger terminal.
    out += "\x1b[0;40m\x1b[r\x1b[H\x1b[2J";
    term_ = TermState{1, 1, -1};
    marginTop_ = 1;
    marginBottom_ = rows_;
    scrolls_.clear();
  }
  for (const auto& s : scrolls_) applyScroll(s, out);
  scrolls_.clear();
  for (int row = 1; row <= rows_; ++row) renderRow(planes, row, out);
  cleared_ = false;

  if (cursor.visible) {
    moveTo(cursor.row, cursor.col, out);
    if (cursorBlock_ != static_cast<int>(cursor.block)) {
      out += cursor.block ? "\x1b[2 q" : "\x1b[4 q";
      cursorBlock_ = cursor.block;
    }
    if (cursorShown_ != 1) out += "\x1b[?25h";
    cursorShown_ = 1;
  } else if (cursorShown_ != 0) {
    out += "\x1b[?25l";
    cursorShown_ = 0;
  }
  lastCursor_ = cursor;
  cursorKnown_ = true;
  return out;
}

} // namespace zelk::platform
