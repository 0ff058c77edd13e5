// The console's own state on the emulated text planes: cursor, colour code, console output
// with wrapping and scrolling, the DOS 09h road with its few escape sequences, block scrolls.
#include "platform/console.h"
#include "platform/sjis.h"

#include <algorithm>
#include <cstring>

namespace zelk::platform {

namespace {

constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kAttrWhiteReverse = kAttrWhite | kAttrReverse;

// Whether any of a row's cells holds a byte that can begin a double-byte character. Every such
// byte has its high bit set: a row without one (a blank row) is told by ten words.
bool anyLeadByte(const std::uint8_t* rowChars) {
  static_assert(kColumns % 8 == 0);
  std::uint64_t high = 0;
  for (int col = 0; col < kColumns; col += 8) {
    std::uint64_t word;
    std::memcpy(&word, rowChars + col, sizeof word);
    high |= word;
  }
  if ((high & 0x8080808080808080u) == 0) return false;
  return std::any_of(rowChars, rowChars + kColumns, [](std::uint8_t c) { return isLeadByte(c); });
}

// Console colour order (black, blue, green, cyan, red, magenta, yellow, white) to PC-98 order.
constexpr int kConsoleToPc98[8] = {0, 1, 4, 5, 2, 3, 6, 7};

} // namespace

void TextPlanes::resize(int newRows) {
  rows = std::max(1, newRows);
  chars.assign(static_cast<size_t>(rows * kColumns), kBlank);
  attrs.assign(static_cast<size_t>(rows * kColumns), kAttrWhite);
}

void classifyRow(const std::uint8_t* rowChars, CellKind* kinds) {
  int col = 0;
  while (col < kColumns) {
    if (col + 1 < kColumns && isLeadByte(rowChars[col]) && isTrailByte(rowChars[col + 1])) {
      kinds[col] = CellKind::Lead;
      kinds[col + 1] = CellKind::Trail;
      col += 2;
    } else {
      kinds[col] = CellKind::Single;
      ++col;
    }
  }
}

Console::Console(int rows) { planes_.resize(rows); }

void Console::changeRows(int newRows) {
  newRows = std::max(newRows, kMinRows);
  const int oldRows = planes_.rows;
  if (newRows == oldRows) return;
  const TextPlanes old = planes_;
  planes_.resize(newRows);
  const auto copyRow = [&](int from, int to) {
    const auto at = static_cast<size_t>((from - 1) * kColumns);
    std::memcpy(&planes_.ch(to, 1), old.chars.data() + at, kColumns);
    std::memcpy(&planes_.at(to, 1), old.attrs.data() + at, kColumns);
  };
  const int bottom = std::min(kBottomRows, oldRows);
  for (int row = 1; row <= std::min(oldRows, newRows) - bottom; ++row) copyRow(row, row);
  for (int k = 0; k < bottom; ++k) copyRow(oldRows - k, newRows - k);
  if (cursorRow_ > oldRows - bottom) cursorRow_ += newRows - oldRows;
  cursorRow_ = std::clamp(cursorRow_, 1, newRows);
}

Console::~Console() = default;

void Console::setCursor(int row, int col) {
  cursorRow_ = std::clamp(row, 1, planes_.rows);
  cursorCol_ = std::clamp(col, 1, kColumns);
}

void Console::setCursorVisible(bool visible) { cursorVisible_ = visible; }

void Console::setCursorShape(int firstScanLine, int lastScanLine) {
  shapeFirst_ = firstScanLine;
  shapeLast_ = lastScanLine;
}

void Console::setColourCode(int code) {
  if (code >= 0 && code <= 31) colourCode_ = code;
}

std::uint8_t Console::currentAttribute() const {
  const int colour = kConsoleToPc98[colourCode_ % 8];
  const int mode = colourCode_ / 8;
  std::uint8_t attr = static_cast<std::uint8_t>(colour * 32 + kAttrVisible);
  if (mode == 1 || mode == 3) attr |= kAttrReverse;
  if (mode == 2 || mode == 3) attr |= kAttrBlink;
  return attr;
}

void Console::clear() {
  std::fill(planes_.chars.begin(), planes_.chars.end(), kBlank);
  std::fill(planes_.attrs.begin(), planes_.attrs.end(), kAttrWhite);
  cursorRow_ = 1;
  cursorCol_ = 1;
  colourCode_ = 7;
}

void Console::releaseCells(int row, int col, int width) {
  CellKind kinds[kColumns];
  classifyRow(&planes_.chars[static_cast<size_t>((row - 1) * kColumns)], kinds);
  const int first = col, last = std::min(kColumns, col + width - 1);
  if (kinds[first - 1] == CellKind::Trail) planes_.ch(row, first - 1) = kBlank;
  if (kinds[last - 1] == CellKind::Lead && last < kColumns) planes_.ch(row, last + 1) = kBlank;
}

void Console::lineFeed() {
  if (cursorRow_ < planes_.rows) {
    ++cursorRow_;
    return;
  }
  // At the bottom the whole screen moves up one line.
  scrollBlock(1, planes_.rows, true);
  const int last = planes_.rows;
  std::memset(&planes_.ch(last, 1), kBlank, kColumns);
  std::memset(&planes_.at(last, 1), kAttrWhite, kColumns);
}

void Console::putText(std::string_view sjis, std::uint8_t attr, bool raw) {
  // Characters written side by side form a run: only the cells just outside a run can be left
  // as half a double-byte character, so the row is classified once per run, not per character,
  // and not at all when it holds no lead byte (a row just scrolled in, where lines are printed).
  CellKind kinds[kColumns];
  int runRow = 0, runLast = 0;
  bool runPairs = false; // the run's row held a double-byte character when the run began
  auto closeRun = [&] {
    if (runRow != 0 && runPairs && runLast < kColumns && kinds[runLast - 1] == CellKind::Lead)
      planes_.ch(runRow, runLast + 1) = kBlank;
    runRow = 0;
  };
  auto extendRun = [&](int width) {
    if (runRow != cursorRow_ || cursorCol_ != runLast + 1) {
      closeRun();
      const std::uint8_t* row = &planes_.chars[static_cast<size_t>((cursorRow_ - 1) * kColumns)];
      runPairs = anyLeadByte(row);
      if (runPairs) classifyRow(row, kinds);
      if (runPairs && kinds[cursorCol_ - 1] == CellKind::Trail)
        planes_.ch(cursorRow_, cursorCol_ - 1) = kBlank;
      runRow = cursorRow_;
    }
    runLast = cursorCol_ + width - 1;
  };

  // Printable characters between two control bytes are contiguous in sjis: the plain
  // backend gets them as one piece instead of a call per character.
  size_t i = 0, textFrom = 0;
  auto passText = [&] {
    if (!raw && i > textFrom) onText(sjis.substr(textFrom, i - textFrom));
  };
  auto control = [&](auto&& act) {
    passText();
    act();
    ++i;
    textFrom = i;
  };
  // The next n bytes of sjis (characters that fit in the row) go to the cells at the cursor.
  auto store = [&](size_t n) {
    const int width = static_cast<int>(n);
    extendRun(width);
    std::memcpy(&planes_.ch(cursorRow_, cursorCol_), sjis.data() + i, n);
    std::memset(&planes_.at(cursorRow_, cursorCol_), attr, n);
    i += n;
    cursorCol_ += width;
    if (cursorCol_ > kColumns) {
      closeRun();
      cursorCol_ = 1;
      lineFeed();
    }
  };
  auto pairAt = [&](size_t k) {
    return isLeadByte(static_cast<std::uint8_t>(sjis[k])) && k + 1 < sjis.size() &&
           isTrailByte(static_cast<std::uint8_t>(sjis[k + 1]));
  };
  while (i < sjis.size()) {
    const auto c = static_cast<std::uint8_t>(sjis[i]);
    if (c == '\r') {
      control([&] {
        closeRun();
        cursorCol_ = 1;
      });
      continue;
    }
    if (c == '\n') {
      control([&] {
        closeRun();
        lineFeed();
        if (!raw) onLineEnd();
      });
      continue;
    }
    if (!raw && c == '\b') {
      control([&] {
        closeRun();
        if (cursorCol_ > 1) --cursorCol_;
      });
      continue;
    }
    if (!raw && c == 0x07) {
      control([&] { beep(); });
      continue;
    }
    if (c < 0x20) { // a control byte with no meaning here takes a cell of its own
      store(1);
      continue;
    }
    if (pairAt(i) && cursorCol_ == kColumns) {
      // A double-byte character never splits over two rows: blank the last cell and wrap.
      closeRun();
      releaseCells(cursorRow_, cursorCol_, 1);
      planes_.ch(cursorRow_, cursorCol_) = kBlank;
      planes_.at(cursorRow_, cursorCol_) = attr;
      cursorCol_ = 1;
      lineFeed();
    }
    // The characters up to the next control byte or the row's end, one-byte ones and pairs
    // alike, are stored in one go (a character takes as many cells as it has bytes). Only a
    // stretch longer than the rest of the row is walked by characters: a pair that would begin
    // in the last column ends it (it wraps above).
    const size_t room = static_cast<size_t>(kColumns - cursorCol_ + 1);
    size_t n = 1;
    while (n <= room && i + n < sjis.size() && static_cast<std::uint8_t>(sjis[i + n]) >= 0x20) ++n;
    if (n > room) {
      n = 0;
      for (;;) {
        const size_t width = pairAt(i + n) ? 2 : 1;
        if (n + width > room) break;
        n += width;
      }
    }
    store(n);
  }
  passText();
  closeRun();
}

void Console::write(std::string_view sjis) { putText(sjis, currentAttribute(), false); }

void Console::writeLine(std::string_view sjis) {
  write(sjis);
  write("\r\n");
}

void Console::writeRaw(std::string_view bytes) {
  const size_t end = bytes.find('$');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != 0x1B) {
      size_t j = i;
      while (j < bytes.size() && bytes[j] != 0x1B) ++j;
      putText(bytes.substr(i, j - i), rawReverse_ ? kAttrWhiteReverse : kAttrWhite, true);
      i = j;
      continue;
    }
    // ESC "[" params final: only cursor position and the two colour forms mean anything.
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
      i += (i + 1 < bytes.size()) ? 2 : 1;
      continue;
    }
    size_t j = i + 2;
    std::vector<int> params(1, 0);
    while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) {
      if (bytes[j] == ';') {
        params.push_back(0);
      } else {
        params.back() = std::min(9999, params.back() * 10 + (bytes[j] - '0'));
      }
      ++j;
    }
    if (j >= bytes.size()) break; // an unfinished sequence shows nothing
    const char final = bytes[j];
    if (final == 'f' || final == 'H') {
      const int row = params[0] > 0 ? params[0] : 1;
      const int col = params.size() > 1 && params[1] > 0 ? params[1] : 1;
      setCursor(row, col);
    } else if (final == 'm') {
      for (int p : params) {
        if (p == 47 || p == 7) rawReverse_ = true;
        if (p == 37 || p == 0) rawReverse_ = false;
      }
    }
    i = j + 1;
  }
}

void Console::scrollBlock(int firstRow, int n, bool up) {
  const int first = std::max(1, firstRow);
  const int last = std::min(planes_.rows, firstRow + n - 1);
  if (last - first < 1) return;
  const size_t rowBytes = kColumns;
  const size_t count = static_cast<size_t>(last - first) * rowBytes;
  const size_t top = static_cast<size_t>(first - 1) * rowBytes;
  for (auto* plane : {&planes_.chars, &planes_.attrs}) {
    std::uint8_t* base = plane->data() + top;
    if (up) {
      std::memmove(base, base + rowBytes, count);
    } else {
      std::memmove(base + rowBytes, base, count);
    }
  }
  onScroll(first, last - first + 1, up);
}

} // namespace zelk::platform
