// Keys from a terminal over time: the decoder fed from a byte source, the escape timeout
// driven by the clock, and every key handed out together with the SHIFT it came with. The
// terminal backend reads its descriptor through it; tests give it scripted bytes.
#pragma once
#include "platform/keydecode.h"
#include "platform/keys.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace zelk::platform {

class KeyInput {
public:
  // What the terminal sent, waiting up to waitMs for the first byte (0: only what is there);
  // "" when nothing came.
  using ReadBytes = std::function<std::string(int waitMs)>;
  explicit KeyInput(ReadBytes read) : read_(std::move(read)), lastTick_(std::chrono::steady_clock::now()) {}

  // The next key with its own SHIFT, one already decoded or sent; else empty bytes after up
  // to waitMs, the key that came meanwhile kept for the next call.
  KeyPress next(int waitMs);
  // Reads for up to waitMs and keeps what came for later (while keys cannot be taken).
  void wait(int waitMs) { pump(waitMs); }
  // SHIFT for the key about to be read, else SHIFT's live state; empty when the terminal
  // tells neither. For showing SHIFT's state only: a key's meaning takes next()'s SHIFT.
  std::optional<bool> shiftHeld();
  // Ctrl+C arrived as input (kitty sends it as a key). Reading clears it.
  bool takeInterrupt() { return decoder_.takeInterrupt(); }
  // The time without input counts from now (after the terminal was handed back).
  void restartClock() { lastTick_ = std::chrono::steady_clock::now(); }

private:
  void pump(int waitMs);

  ReadBytes read_;
  KeyDecoder decoder_;
  std::chrono::steady_clock::time_point lastTick_;
};

} // namespace zelk::platform
