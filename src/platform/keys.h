// The program's keys, as every layer spells them: a one-byte key, a two-byte Shift-JIS
// character, or NUL + the code of a special key. The terminal's decoder makes them, the
// headless console scripts them, the screen and every list compare against them.
#pragma once
#include <string>

namespace zelk::platform {

// One key as it was pressed: the key and the SHIFT state it came with travel together, so a
// SHIFT change after the key cannot be taken for it.
struct KeyPress {
  std::string bytes; // "" when no key came
  bool shift = false;
};

// Codes of the special keys (the byte after NUL).
namespace keycode {
constexpr int Home = 71, Up = 72, PageBack = 73, Left = 75, Right = 77, End = 79, Down = 80, PageForward = 81,
              Ins = 82, Del = 83;
constexpr int F1 = 59;      // F1..F10 are 59..68
constexpr int ShiftF1 = 84; // SHIFT+F1..F10 are 84..93
} // namespace keycode

inline std::string specialKey(int code) { return std::string{'\0', static_cast<char>(code)}; }

namespace keys {
inline const std::string Up = specialKey(keycode::Up), Down = specialKey(keycode::Down),
                         Left = specialKey(keycode::Left), Right = specialKey(keycode::Right),
                         PageForward = specialKey(keycode::PageForward),
                         PageBack = specialKey(keycode::PageBack), Home = specialKey(keycode::Home),
                         End = specialKey(keycode::End), Ins = specialKey(keycode::Ins),
                         Del = specialKey(keycode::Del);
constexpr char EscByte = 0x1B;
inline const std::string Esc(1, EscByte), Enter = "\r", Backspace = "\b", Tab = "\t";
inline std::string F(int n) { return specialKey(keycode::F1 + n - 1); }           // F1..F10
inline std::string ShiftF(int n) { return specialKey(keycode::ShiftF1 + n - 1); } // SHIFT+F1..F10
} // namespace keys

} // namespace zelk::platform
