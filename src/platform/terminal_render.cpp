#include "platform/terminal_render.h"
#include "platform/sjis.h"

#include <algorithm>
#include <cstring>

namespace zelk::platform {

namespace {

constexpr std::uint8_t kBlank = 0x20;

// PC-98 colour order (black, blue, red, magenta, green, cyan, yellow, white) to ANSI colours.
constexpr char kAnsiColour[8] = {'0', '4', '1', '5', '2', '6', '3', '7'};

std::uint32_t firstCodePoint(const std::string& s) {
  if (s.empty()) return 0;
  const auto b = [&](size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
  const std::uint32_t c = b(0);
  if (c < 0x80) return c;
  if ((c & 0xE0) == 0xC0 && s.size() >= 2) return ((c & 0x1F) << 6) | (b(1) & 0x3F);
  if ((c & 0xF0) == 0xE0 && s.size() >= 3) return ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  if ((c & 0xF8) == 0xF0 && s.size() >= 4)
    return ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  return 0xFFFD;
}

void appendNumber(std::string& out, int n) { out += std::to_string(n); }

} // namespace

bool isSurelyWide(std::uint32_t cp) {
  struct Range { std::uint32_t lo, hi; };
  static constexpr Range ranges[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
      {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD},
  };
  for (const auto& r : ranges)
    if (cp >= r.lo && cp <= r.hi) return true;
  return false;
}

FrameRenderer::FrameRenderer(int rows)
    : rows_(rows), chars_(static_cast<size_t>(rows * kColumns), kBlank),
      attrs_(static_cast<size_t>(rows * kColumns), kAttrWhite), rowKnown_(static_cast<size_t>(rows), false) {
  invalidate();
}

void FrameRenderer::invalidate() {
  cleared_ = true;
  std::fill(rowKnown_.begin(), rowKnown_.end(), false);
  scrolls_.clear();
  termRow_ = termCol_ = 0;
  termAttr_ = -1;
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
  if (row == termRow_ && col == termCol_) return;
  out += "\x1b[";
  appendNumber(out, row);
  out += ';';
  appendNumber(out, col);
  out += 'H';
  termRow_ = row;
  termCol_ = col;
}

void FrameRenderer::setAttr(std::uint8_t attr, std::string& out) {
  if (attr == termAttr_) return;
  out += "\x1b[0;3";
  out += kAnsiColour[attr >> 5];
  out += ";40";
  if (attr & kAttrReverse) out += ";7";
  if (attr & kAttrBlink) out += ";5";
  out += 'm';
  termAttr_ = attr;
}

const std::string& FrameRenderer::glyph(std::uint8_t lead, std::uint8_t trail) {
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
  return glyphs_.emplace(key, std::move(g)).first->second;
}

void FrameRenderer::applyScroll(const Scroll& s, std::string& out) {
  const int first = std::max(1, s.first), last = std::min(rows_, s.first + s.n - 1);
  if (last - first < 1) return;
  // The line the terminal opens takes the current background: make it the screen's own.
  setAttr(kAttrWhite, out);
  out += "\x1b[";
  appendNumber(out, first);
  out += ';';
  appendNumber(out, last);
  out += 'r';
  termRow_ = termCol_ = 0; // DECSTBM homes the cursor
  if (s.up) {
    moveTo(last, 1, out);
    out += "\x1b" "D";
  } else {
    moveTo(first, 1, out);
    out += "\x1b" "M";
  }
  out += "\x1b[r";
  termRow_ = termCol_ = 0;
  const size_t w = kColumns;
  const size_t top = static_cast<size_t>(first - 1) * w, count = static_cast<size_t>(last - first) * w;
  for (auto* plane : {&chars_, &attrs_}) {
    std::uint8_t* base = plane->data() + top;
    if (s.up) std::memmove(base, base + w, count);
    else std::memmove(base + w, base, count);
  }
  const int opened = s.up ? last : first;
  std::fill_n(chars_.begin() + static_cast<long>((opened - 1) * kColumns), kColumns, kBlank);
  std::fill_n(attrs_.begin() + static_cast<long>((opened - 1) * kColumns), kColumns, kAttrWhite);
  if (s.up) {
    for (int r = first; r < last; ++r) rowKnown_[static_cast<size_t>(r - 1)] = rowKnown_[static_cast<size_t>(r)];
  } else {
    for (int r = last; r > first; --r) rowKnown_[static_cast<size_t>(r - 1)] = rowKnown_[static_cast<size_t>(r - 2)];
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
  for (int c = 0; c < kColumns; ++c)
    dirty[c] = !known || cc[c] != oc[c] || ca[c] != oa[c] || nk[c] != ok[c];
  for (int c = 0; c < kColumns; ++c) {
    if (nk[c] == CellKind::Lead && (dirty[c] || dirty[c + 1])) dirty[c] = dirty[c + 1] = true;
  }

  constexpr int kMaxGap = 4; // re-sending a few clean cells is cheaper than a cursor move
  int c = 0;
  while (c < kColumns) {
    if (!dirty[c]) {
      ++c;
      continue;
    }
    int end = c, j = c;
    while (j < kColumns) {
      const int w = nk[j] == CellKind::Lead ? 2 : 1;
      if (dirty[j]) end = j + w;
      else if (j - end >= kMaxGap) break;
      j += w;
    }
    for (int k = c; k < end;) {
      const int w = nk[k] == CellKind::Lead ? 2 : 1;
      const std::uint8_t attr = ca[k];
      const bool visible = attr & kAttrVisible;
      moveTo(row, k + 1, out);
      setAttr(visible ? attr : static_cast<std::uint8_t>(attr & ~(kAttrReverse | kAttrBlink)), out);
      if (w == 2) {
        const std::string& g = glyph(cc[k], cc[k + 1]);
        if (visible && isSurelyWide(firstCodePoint(g))) {
          out += g;
          termCol_ += 2;
        } else {
          // Ambiguous width: two blanks first, the character over them, then an explicit move.
          out += "  ";
          termCol_ += 2;
          if (visible) {
            moveTo(row, k + 1, out);
            out += g;
            termCol_ = 0;
          }
        }
      } else {
        const std::uint8_t b = cc[k];
        if (!visible || b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA1) || b >= 0xE0) {
          out += ' ';
        } else if (b >= 0xA1) {
          // half-width katakana U+FF61.. (narrow)
          const std::uint32_t cp = 0xFF61 + (b - 0xA1);
          out += static_cast<char>(0xE0 | (cp >> 12));
          out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
          out += static_cast<char>(b);
        }
        termCol_ += 1;
      }
      if (termCol_ > kColumns) termCol_ = 0; // pending wrap: position unknown
      k += w;
    }
    c = end;
  }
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
    out += "\x1b[0m\x1b[H\x1b[2J";
    termAttr_ = -1;
    termRow_ = termCol_ = 0;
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
