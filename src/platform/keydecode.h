// Terminal input bytes to the program's keys: a pure state machine (no clock, no I/O) fed one
// byte at a time, with the time that passed told through tick() so that a lone ESC is told
// from the start of an escape sequence by an explicit timeout, never by "is more readable".
//
// Keys come out as the program spells them (platform/keys.h), each with its SHIFT. A character
// typed that Shift-JIS lacks is NUL, FFh and its UTF-8 bytes (kNoSjisKey), so that it is
// refused aloud.
//
// Stand-ins for keys some terminal keeps or cannot send: Ctrl or Alt with a special key is its
// SHIFT form; Ctrl+S makes the next key a SHIFT key; Ctrl+F then 1..9, 0 is F1..F10. Ctrl+C is
// the interrupt in every terminal, also where it arrives as a key (kitty).
#pragma once
#include "platform/keys.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zelk::platform {

inline constexpr std::string_view kNoSjisKey{"\0\xFF", 2};
// The UTF-8 character of a kNoSjisKey key; "" for any other key.
inline std::string_view noSjisCharacter(std::string_view key) {
  return key.starts_with(kNoSjisKey) ? key.substr(kNoSjisKey.size()) : std::string_view();
}

class KeyDecoder {
public:
  static constexpr int kDefaultEscapeTimeoutMs = 80;
  explicit KeyDecoder(int escape_timeout_ms = kDefaultEscapeTimeoutMs)
      : escape_timeout_ms_(escape_timeout_ms) {}

  void feed(std::uint8_t byte);
  void feed(std::string_view bytes) {
    for (char c : bytes) feed(static_cast<std::uint8_t>(c));
  }
  // elapsed_ms passed without a byte: completes a lone ESC, drops a sequence cut short.
  void tick(int elapsed_ms);

  bool hasKey() const { return !keys_.empty(); }
  const KeyPress& front() const { return keys_.front(); }
  KeyPress pop();
  // True while bytes of an unfinished sequence or character wait for more.
  bool midSequence() const { return state_ != State::Ground; }
  // The SHIFT key's own state, once the terminal reported SHIFT presses or releases (the
  // kitty keyboard protocol with all keys as escape codes); empty until then.
  // A pending Ctrl+S counts as SHIFT held, so the key bar shows the SHIFT labels.
  std::optional<bool> liveShift() const { return stickyShift_ ? std::optional<bool>(true) : liveShift_; }
  // Ctrl+C arrived as input: the caller treats it as the terminal's interrupt. Reading clears it.
  bool takeInterrupt() { return std::exchange(interrupt_, false); }

private:
  enum class State { Ground, Escape, Csi, Ss3, LinuxFn, Utf8 };
  void emit(std::string bytes, bool shift);
  void control(std::uint8_t byte);
  void ground(std::uint8_t byte);
  void finishCsi(std::uint8_t final);
  void finishSs3(std::uint8_t final);
  void finishKitty();
  void reset() {
    state_ = State::Ground;
    seq_.clear();
    waited_ms_ = 0;
  }

  int escape_timeout_ms_;
  State state_ = State::Ground;
  std::string seq_; // parameter bytes of a CSI / SS3, or the bytes of a UTF-8 character
  size_t utf8Need_ = 0;
  int waited_ms_ = 0;
  std::deque<KeyPress> keys_;
  std::optional<bool> liveShift_;
  bool fnPrefix_ = false;
  bool stickyShift_ = false;
  bool interrupt_ = false;
};

} // namespace zelk::platform
