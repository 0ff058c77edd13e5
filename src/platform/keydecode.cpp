#include "platform/keydecode.h"
#include "platform/keys.h"
#include "platform/sjis.h"

#include <array>
#include <vector>

namespace zelk::platform {

namespace {

int fKey(int n, bool shift) { return (shift ? keycode::ShiftF1 : keycode::F1) + n - 1; }

// CSI n ~ (and rxvt's CSI n $ / ^ / @): the number to a key code.
//   1..8    VT220 / xterm / Linux console editing keys; 7, 8 are rxvt's Home and End
//   11..15  F1-F5 of rxvt and of xterm's VT220 mode; 17..21 F6-F10 everywhere
//   23..34  F11-F20: rxvt and the Linux console send them for SHIFT+F1..F10 (xterm's own F11
//           and F12 are unused keys here, so reading them as SHIFT+F1 / F2 costs nothing)
int tildeKey(int n, bool& shift) {
  switch (n) {
  case 1:
  case 7:
    return keycode::Home;
  case 2:
    return keycode::Ins;
  case 3:
    return keycode::Del;
  case 4:
  case 8:
    return keycode::End;
  case 5:
    return keycode::PageBack;
  case 6:
    return keycode::PageForward;
  case 11:
  case 12:
  case 13:
  case 14:
  case 15:
    return fKey(n - 10, shift);
  case 17:
  case 18:
  case 19:
  case 20:
  case 21:
    return fKey(n - 11, shift);
  default:
    break;
  }
  static constexpr std::array<int, 10> shifted = {23, 24, 25, 26, 28, 29, 31, 32, 33, 34};
  for (size_t i = 0; i < shifted.size(); ++i) {
    if (shifted[i] == n) {
      shift = true;
      return fKey(static_cast<int>(i) + 1, true);
    }
  }
  return 0;
}

// The letter finals shared by CSI and SS3 (xterm, VT220 cursor keys, the Linux console).
int letterKey(std::uint8_t final, bool& shift) {
  switch (final) {
  case 'A':
    return keycode::Up;
  case 'B':
    return keycode::Down;
  case 'C':
    return keycode::Right;
  case 'D':
    return keycode::Left;
  case 'H':
    return keycode::Home;
  case 'F':
    return keycode::End;
  case 'P':
    return fKey(1, shift);
  case 'Q':
    return fKey(2, shift);
  case 'R':
    return fKey(3, shift);
  case 'S':
    return fKey(4, shift);
  default:
    return 0;
  }
}

// rxvt's modified arrows end in a..d (CSI for SHIFT, SS3 for Ctrl).
constexpr int kRxvtArrows[] = {keycode::Up, keycode::Down, keycode::Right, keycode::Left};

// Parameters "a:b;c:d" as fields of sub-parameters; missing numbers are 0.
std::vector<std::vector<int>> parseParams(const std::string& s) {
  std::vector<std::vector<int>> fields(1, std::vector<int>(1, 0));
  for (char c : s) {
    if (c == ';') {
      fields.emplace_back(1, 0);
    } else if (c == ':') {
      fields.back().push_back(0);
    } else if (c >= '0' && c <= '9') {
      int& v = fields.back().back();
      if (v < 10000000) v = v * 10 + (c - '0');
    }
  }
  return fields;
}

int param(const std::vector<std::vector<int>>& f, size_t field, size_t sub = 0) {
  return field < f.size() && sub < f[field].size() ? f[field][sub] : 0;
}

// xterm modifier parameter: 1 + (shift 1 | alt 2 | ctrl 4 | ...).
bool modShift(int m) { return m > 1 && ((m - 1) & 1); }
bool modCtrl(int m) { return m > 1 && ((m - 1) & 4); }
// On a special key, Ctrl or Alt stands for SHIFT: some terminals keep SHIFT+PgUp/PgDn for
// their scrollback, and the PC-98 keyboard has no Ctrl or Alt forms of these keys.
bool modShiftOrStandIn(int m) { return m > 1 && ((m - 1) & 7); }

constexpr std::uint8_t kCtrlC = 0x03;
constexpr std::uint8_t kCtrlF = 0x06; // then a digit: f-1 .. f-10 (for F-keys a terminal takes)
constexpr std::uint8_t kCtrlS = 0x13; // the next key counts as pressed with SHIFT

bool isPrivateUse(int cp) { return cp >= 0xE000 && cp <= 0xF8FF; } // kitty's functional keys

// The key a typed character makes: its Shift-JIS form (ASCII stays the byte it is, as the
// plain road sends it), or for a character Shift-JIS lacks the refusal key that carries it, so
// that an input field names it instead of dropping it.
std::string typedKey(std::string_view utf8) {
  std::string sj;
  size_t badOffset = 0, badLength = 0;
  if (utf8ToSjisStrict(utf8, sj, badOffset, badLength)) return sj;
  return std::string(kNoSjisKey) + std::string(utf8);
}

// A code point of the kitty protocol that is text: control characters are none.
bool isTextCodePoint(std::uint32_t cp) { return cp >= 0x20 && cp != 0x7F; }

bool isUpperAscii(const std::string& k) { return k.size() == 1 && k[0] >= 'A' && k[0] <= 'Z'; }

} // namespace

KeyPress KeyDecoder::pop() {
  KeyPress k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

void KeyDecoder::emit(std::string bytes, bool shift) {
  if (bytes.empty()) return;
  if (bytes == keys::Esc && (fnPrefix_ || stickyShift_)) { // ESC takes back a prefix key
    fnPrefix_ = stickyShift_ = false;
    return;
  }
  if (fnPrefix_) {
    fnPrefix_ = false;
    if (bytes.size() == 1 && bytes[0] >= '0' && bytes[0] <= '9')
      bytes = specialKey(fKey(bytes[0] == '0' ? 10 : bytes[0] - '0', false));
  }
  if (stickyShift_) {
    stickyShift_ = false;
    shift = true;
    if (bytes.size() == 2 && bytes[0] == '\0' && bytes[1] >= fKey(1, false) && bytes[1] <= fKey(10, false))
      bytes[1] = static_cast<char>(bytes[1] - fKey(1, false) + fKey(1, true));
  }
  const bool upper = isUpperAscii(bytes);
  keys_.push_back({std::move(bytes), shift || upper});
}

void KeyDecoder::control(std::uint8_t b) {
  switch (b) {
  case kCtrlC:
    interrupt_ = true;
    fnPrefix_ = stickyShift_ = false;
    return;
  case kCtrlF:
    fnPrefix_ = true;
    return;
  case kCtrlS:
    stickyShift_ = true;
    return;
  default:
    emit(std::string(1, static_cast<char>(b)), false);
    return;
  }
}

void KeyDecoder::tick(int elapsed_ms) {
  if (state_ == State::Ground) return;
  waited_ms_ += elapsed_ms;
  if (waited_ms_ < escape_timeout_ms_) return;
  // Nothing followed in time: ESC alone is the ESC key; a cut-off sequence means nothing.
  if (state_ == State::Escape) emit(keys::Esc, false);
  reset();
}

void KeyDecoder::ground(std::uint8_t b) {
  if (b == keys::EscByte) {
    state_ = State::Escape;
    waited_ms_ = 0;
    return;
  }
  if (b < 0x80) {
    switch (b) {
    case 0x00:
      return; // Ctrl+Space: would read as a special-key prefix
    case 0x7F:
    case 0x08:
      emit(keys::Backspace, false);
      return;
    case 0x0A:
      emit(keys::Enter, true);
      return; // Ctrl+J stands for SHIFT+RETURN
    case kCtrlC:
    case kCtrlF:
    case kCtrlS:
      control(b);
      return;
    default:
      emit(std::string(1, static_cast<char>(b)), false);
      return;
    }
  }
  size_t need = 0;
  if (b >= 0xC2 && b <= 0xDF)
    need = 1;
  else if (b >= 0xE0 && b <= 0xEF)
    need = 2;
  else if (b >= 0xF0 && b <= 0xF4)
    need = 3;
  else
    return; // a stray continuation or invalid byte
  state_ = State::Utf8;
  seq_.assign(1, static_cast<char>(b));
  utf8Need_ = need;
}

void KeyDecoder::feed(std::uint8_t b) {
  waited_ms_ = 0;
  switch (state_) {
  case State::Ground:
    ground(b);
    return;
  case State::Utf8:
    if ((b & 0xC0) != 0x80) {
      reset();
      ground(b);
      return;
    }
    seq_ += static_cast<char>(b);
    if (--utf8Need_ == 0) {
      emit(typedKey(seq_), false);
      reset();
    }
    return;
  case State::Escape:
    if (b == '[') {
      state_ = State::Csi;
      seq_.clear();
    } else if (b == 'O') {
      state_ = State::Ss3;
      seq_.clear();
    } else {
      // ESC then an ordinary byte (Alt+key, or ESC typed quickly before a key): both count.
      emit(keys::Esc, false);
      reset();
      ground(b);
    }
    return;
  case State::Csi:
    if (seq_.empty() && b == '[') {
      state_ = State::LinuxFn; // Linux console F1-F5: ESC [ [ A..E
    } else if (b == '$' || (b >= 0x40 && b <= 0x7E)) {
      finishCsi(b);
      reset();
    } else if (b >= 0x20 && b <= 0x3F && seq_.size() < 64) {
      seq_ += static_cast<char>(b);
    } else {
      reset();
      ground(b);
    }
    return;
  case State::Ss3:
    if (b >= '0' && b <= '9' && seq_.size() < 8) {
      seq_ += static_cast<char>(b);
    } else if (b >= 0x40 && b <= 0x7E) {
      finishSs3(b);
      reset();
    } else {
      reset();
      ground(b);
    }
    return;
  case State::LinuxFn:
    if (b >= 'A' && b <= 'E') emit(specialKey(fKey(b - 'A' + 1, false)), false);
    reset();
    return;
  }
}

void KeyDecoder::finishSs3(std::uint8_t final) {
  // SS3: xterm F1-F4 and cursor keys in application mode; "ESC O 2 P" (a modifier before the
  // final) from older xterm-alikes; ESC O M keypad Enter; rxvt's Ctrl+arrows ESC O a..d.
  const int m = seq_.empty() ? 1 : parseParams(seq_)[0][0];
  bool shift = modShiftOrStandIn(m);
  if (final == 'M') {
    emit(keys::Enter, shift);
    return;
  }
  if (final >= 'a' && final <= 'd') {
    emit(specialKey(kRxvtArrows[final - 'a']), true); // rxvt's Ctrl form stands for SHIFT
    return;
  }
  if (const int code = letterKey(final, shift)) emit(specialKey(code), shift);
}

void KeyDecoder::finishCsi(std::uint8_t final) {
  if (!seq_.empty() && (seq_[0] == '?' || seq_[0] == '>' || seq_[0] == '=' || seq_[0] == '<'))
    return; // replies to queries (kitty flags, device attributes): no key
  if (final == 'u') {
    finishKitty();
    return;
  }
  const auto f = parseParams(seq_);
  const int m = param(f, 1) == 0 ? 1 : param(f, 1);
  if (param(f, 1, 1) == 3) return; // a key release (kitty "report event types")
  if (liveShift_ && param(f, 1, 1) != 0) liveShift_ = modShift(m);
  bool shift = modShiftOrStandIn(m);
  switch (final) {
  case '~':                         // xterm / VT220 / Linux console, modifier in the second field (CSI 15;2~)
  case '$':                         // rxvt: the SHIFT form of the same key (CSI 5$)
  case '^':                         // rxvt: the Ctrl form
  case '@':                         // rxvt: Ctrl+SHIFT
    if (final != '~') shift = true; // rxvt's Ctrl form stands for SHIFT as well
    if (const int code = tildeKey(param(f, 0), shift)) emit(specialKey(code), shift);
    return;
  case 'Z': // back-tab: SHIFT+Tab
    emit(keys::Tab, true);
    return;
  case 'a':
  case 'b':
  case 'c':
  case 'd': { // rxvt: SHIFT+arrows
    emit(specialKey(kRxvtArrows[final - 'a']), true);
    return;
  }
  default: // xterm cursor keys and F1-F4 with modifiers: CSI 1;2A, CSI 1;2P
    if (const int code = letterKey(final, shift)) emit(specialKey(code), shift);
    return;
  }
}

void KeyDecoder::finishKitty() {
  // kitty keyboard protocol: CSI code[:shifted[:base]] ; mods[:event] ; text-codepoints u
  const auto f = parseParams(seq_);
  const int code = param(f, 0);
  const int m = param(f, 1) == 0 ? 1 : param(f, 1);
  const int event = param(f, 1, 1) == 0 ? 1 : param(f, 1, 1);
  const bool shift = modShift(m);
  const bool keyShift = modShiftOrStandIn(m); // for the special keys
  if (code == 57441 || code == 57447) {       // left / right SHIFT key itself
    liveShift_ = event != 3;
    return;
  }
  if (code >= 57442 && code <= 57454) return; // other modifier keys
  if (liveShift_) liveShift_ = shift;
  if (event == 3) return;
  if (f.size() > 2 && param(f, 2) != 0) { // the text the key typed: one key per character
    for (int cp : f[2])
      if (isTextCodePoint(static_cast<std::uint32_t>(cp)))
        emit(typedKey(utf8Of(static_cast<std::uint32_t>(cp))), shift);
    return;
  }
  switch (code) {
  case 13:
  case 57414:
    emit(keys::Enter, keyShift);
    return; // Enter, keypad Enter
  case 9:
    emit(keys::Tab, keyShift);
    return;
  case 127:
  case 8:
    emit(keys::Backspace, shift);
    return;
  case 27:
    emit(keys::Esc, shift);
    return;
  default:
    break;
  }
  if (code >= 57417 && code <= 57426) { // keypad editing keys
    static constexpr int pad[] = {keycode::Left,     keycode::Right,       keycode::Up,   keycode::Down,
                                  keycode::PageBack, keycode::PageForward, keycode::Home, keycode::End,
                                  keycode::Ins,      keycode::Del};
    emit(specialKey(pad[code - 57417]), keyShift);
    return;
  }
  if (code >= 57399 && code <= 57408) { // keypad digits
    emit(std::string(1, static_cast<char>('0' + code - 57399)), shift);
    return;
  }
  if (modCtrl(m) && code >= 'a' && code <= 'z') {
    const auto ctrl = static_cast<std::uint8_t>(code - 'a' + 1);
    if (code == 'j')
      emit(keys::Enter, true); // Ctrl+J stands for SHIFT+RETURN
    else if (code == 'h')
      emit(keys::Backspace, shift);
    else if (ctrl == kCtrlC || ctrl == kCtrlF || ctrl == kCtrlS)
      control(ctrl);
    else
      emit(std::string(1, static_cast<char>(ctrl)), shift);
    return;
  }
  if (code < 32 || isPrivateUse(code) || code > 0x10FFFF) return; // other functional keys
  int cp = code;
  if (shift && param(f, 0, 1) != 0)
    cp = param(f, 0, 1);
  else if (shift && cp >= 'a' && cp <= 'z')
    cp -= 32;
  if (isTextCodePoint(static_cast<std::uint32_t>(cp)))
    emit(typedKey(utf8Of(static_cast<std::uint32_t>(cp))), shift);
}

} // namespace zelk::platform
