// The terminal's bytes to key presses, one call at a time.
#include "platform/keyinput.h"

#include <algorithm>

namespace zelk::platform {

void KeyInput::pump(int waitMs) {
  // In the middle of a sequence the wait is short, so that a lone ESC is seen in time.
  if (decoder_.midSequence() && waitMs > 0)
    waitMs = std::min(waitMs, KeyDecoder::kDefaultEscapeTimeoutMs / 2);
  const std::string bytes = read_(waitMs);
  if (!bytes.empty()) {
    decoder_.feed(bytes);
    lastTick_ = std::chrono::steady_clock::now();
  }
  const auto now = std::chrono::steady_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastTick_).count();
  if (ms > 0) {
    decoder_.tick(static_cast<int>(ms));
    lastTick_ = now;
  }
}

KeyPress KeyInput::next(int waitMs) {
  pump(0);
  if (decoder_.hasKey()) return decoder_.pop();
  // A key that comes during the wait is kept for the next call: this one answers "nothing was
  // there", which a caller dropping the keys typed ahead relies on.
  pump(waitMs);
  return {};
}

std::optional<bool> KeyInput::shiftHeld() {
  pump(0);
  if (decoder_.hasKey()) return decoder_.front().shift;
  return decoder_.liveShift();
}

} // namespace zelk::platform
