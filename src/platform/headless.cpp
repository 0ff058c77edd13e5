// The headless console: planes in memory, a key script, a fixed clock.
#include "platform/headless.h"
#include "platform/keydecode.h"
#include "platform/keys.h"
#include "platform/sjis.h"

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace zelk::platform {

namespace {

// The named keys of a key script.
const std::vector<std::pair<std::string_view, std::string>>& namedKeys() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The string_view names point at string literals, which live as long.
  static const std::vector<std::pair<std::string_view, std::string>> table = [] {
    std::vector<std::pair<std::string_view, std::string>> t = {
        {"Up", keys::Up},        {"Down", keys::Down},     {"Left", keys::Left},
        {"Right", keys::Right},  {"PgUp", keys::PageBack}, {"PgDn", keys::PageForward},
        {"Home", keys::Home},    {"End", keys::End},       {"Ins", keys::Ins},
        {"Del", keys::Del},      {"Enter", keys::Enter},   {"Esc", keys::Esc},
        {"BS", keys::Backspace}, {"Tab", keys::Tab},       {"lt", "<"},
    };
    static const std::array<std::string_view, 10> f = {"F1", "F2", "F3", "F4", "F5",
                                                       "F6", "F7", "F8", "F9", "F10"};
    static const std::array<std::string_view, 10> sf = {"S-F1", "S-F2", "S-F3", "S-F4", "S-F5",
                                                        "S-F6", "S-F7", "S-F8", "S-F9", "S-F10"};
    // Index 0 holds "F1" while the key functions count from 1, hence i + 1.
    for (int i = 0; i < 10; ++i) {
      t.emplace_back(f[static_cast<size_t>(i)], keys::F(i + 1));
      t.emplace_back(sf[static_cast<size_t>(i)], keys::ShiftF(i + 1));
    }
    return t;
  }();
  return table;
}

// Takes the length from the lead byte: 0xE3 gives 3. A stray continuation byte or an invalid lead
// counts as 1, so type() moves forward on bad input too.
size_t utf8Length(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  return 1;
}

} // namespace

HeadlessConsole::HeadlessConsole(int rows) : Console(rows) {}

// Entries are queued as they are parsed, so when a later part of the script throws, the keys
// before it stay in the queue.
void HeadlessConsole::type(std::string_view script) {
  idleShift_.reset(); // keys came after the last empty poll
  // Set by "<S>" and used up by the next key or "<idle>". It is local, so an "<S>" at the end of
  // one script does not reach the next call.
  bool shift = false;
  size_t i = 0;
  while (i < script.size()) {
    if (script[i] == '<') {
      const size_t close = script.find('>', i + 1);
      if (close == std::string_view::npos) throw std::invalid_argument("key script: unclosed <");
      const std::string_view name = script.substr(i + 1, close - i - 1);
      i = close + 1;
      if (name == "S") {
        shift = true;
        continue;
      }
      if (name == "idle") {
        keys_.push_back({"", shift, true});
        shift = false;
        continue;
      }
      if (name.starts_with("rows ")) {
        // atoi gives 0 for text that is no number, so "<rows x>" is refused along with zero and
        // negative heights.
        const int rows = std::atoi(std::string(name.substr(5)).c_str());
        if (rows < 1) throw std::invalid_argument("key script: bad <" + std::string(name) + ">");
        keys_.push_back({"", false, true, rows});
        continue;
      }
      bool found = false;
      for (const auto& [keyName, bytes] : namedKeys()) {
        if (keyName == name) {
          // SHIFT+F-keys are SHIFT keys whether or not "<S>" precedes them.
          keys_.push_back({bytes, shift || name.starts_with("S-"), false});
          found = true;
          break;
        }
      }
      if (!found) throw std::invalid_argument("key script: unknown key <" + std::string(name) + ">");
      shift = false;
      continue;
    }
    // The clamp keeps a character cut off at the end of the script from reaching past it.
    const size_t len = std::min(utf8Length(static_cast<unsigned char>(script[i])), script.size() - i);
    const std::string_view ch = script.substr(i, len);
    i += len;
    std::string bytes = len == 1 ? std::string(ch) : utf8ToSjis(ch, Unconvertible::Replace);
    // A "?" that was not typed as "?" means the conversion had no Shift-JIS form. The key then
    // carries the marker followed by the UTF-8 bytes, so the character is not lost.
    if (bytes == "?" && ch != "?")
      bytes = std::string(kNoSjisKey) + std::string(ch); // as the key decoder gives it
    const bool upper = bytes.size() == 1 && bytes[0] >= 'A' && bytes[0] <= 'Z';
    keys_.push_back({std::move(bytes), shift || upper, false});
    shift = false;
  }
}

// Unlike type(), this derives no SHIFT from an upper-case letter; the caller passes it.
void HeadlessConsole::pushKey(std::string key, bool shift) {
  idleShift_.reset();
  keys_.push_back({std::move(key), shift, false});
}

KeyPress HeadlessConsole::readKeyPress() {
  idleShift_.reset();
  if (keys_.empty()) {
    // The count goes up before the test: an allowance of 2 answers two empty polls and throws on
    // the third.
    if (++idlePolls_ > idleAllowance_) throw KeyScriptExhausted();
    idleShift_ = false;
    return {};
  }
  // Any queued entry restarts the count, a scripted idle included.
  idlePolls_ = 0;
  Key key = std::move(keys_.front());
  keys_.pop_front();
  if (key.idle) {
    if (key.rows > 0) changeRows(key.rows);
    // The entry has left the queue by now, so its SHIFT is kept here for shiftHeld() until the
    // next poll or queued key.
    idleShift_ = key.shift;
    return {};
  }
  return {std::move(key.bytes), key.shift};
}

bool HeadlessConsole::shiftHeld() {
  // After an empty poll the next key has not come yet: SHIFT is as that poll had it.
  if (idleShift_) return *idleShift_;
  // Looks at the key about to be read without taking it; an empty queue means no SHIFT.
  return !keys_.empty() && keys_.front().shift;
}

std::string HeadlessConsole::rowBytes(int row) const {
  if (row < 1 || row > rows()) return std::string();
  // Rows count from 1 and lie end to end in the plane, so row 2 starts at index kColumns.
  const auto* p = &planes_.chars[static_cast<size_t>((row - 1) * kColumns)];
  return std::string(reinterpret_cast<const char*>(p), kColumns);
}

std::string HeadlessConsole::rowText(int row) const {
  const std::string bytes = rowBytes(row);
  if (bytes.empty()) return bytes;
  CellKind kinds[kColumns];
  classifyRow(reinterpret_cast<const std::uint8_t*>(bytes.data()), kinds);
  // Character by character, so that a stray half or a control byte keeps the row's columns.
  std::string out;
  for (int col = 0; col < kColumns; ++col) {
    const auto c = static_cast<std::uint8_t>(bytes[static_cast<size_t>(col)]);
    if (kinds[col] == CellKind::Lead) {
      out += sjisToUtf8(bytes.substr(static_cast<size_t>(col), 2), Unconvertible::Replace);
      // Skips the trail byte, which was converted together with its lead.
      ++col;
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA1) || c >= 0xE0) {
      // Bytes from 0xA1 to 0xDF are single-byte katakana and do not come here.
      out += ' ';
    } else {
      out += sjisToUtf8(bytes.substr(static_cast<size_t>(col), 1), Unconvertible::Replace);
    }
  }
  return out;
}

std::uint8_t HeadlessConsole::attrAt(int row, int col) const {
  if (row < 1 || row > rows() || col < 1 || col > kColumns) return 0;
  return planes_.at(row, col);
}

std::string HeadlessConsole::rowColours(int row) const {
  if (row < 1 || row > rows()) return std::string();
  static constexpr char kLetters[] = "kbrmgcyw";
  std::string out;
  for (int col = 1; col <= kColumns; ++col) {
    const std::uint8_t a = planes_.at(row, col);
    // The colour is the top three bits: 0x40 >> 5 is 2, which picks "r".
    char c = kLetters[a >> 5];
    if (!(a & kAttrVisible))
      c = '.';
    else if (a & kAttrReverse)
      c = static_cast<char>(c - 'a' + 'A');
    out += c;
  }
  return out;
}

std::string HeadlessConsole::dump() const {
  std::string out;
  for (int row = 1; row <= rows(); ++row) {
    out += rowText(row);
    out += '\n';
  }
  return out;
}

} // namespace zelk::platform
