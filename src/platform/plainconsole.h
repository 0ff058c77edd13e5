// The console when standard output is not a terminal (pipes, CI, batch modes): console text
// goes out as plain lines in the locale's encoding, screen control is dropped, and there is
// no keyboard (readKeyPress answers no key after a short sleep; isInteractive() is false so that an
// interactive screen can end with a clear message instead).
#pragma once
#include "platform/bridge.h"
#include "platform/console.h"

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace zelk::platform {

class PlainConsole : public Console {
public:
  using Sink = std::function<void(std::string_view)>;
  // Lines go to sink (standard output when empty), in the locale's screen encoding.
  explicit PlainConsole(Sink sink = {}, ScreenEncoding encoding = screenEncodingOfLocale());
  ~PlainConsole() override;

  KeyPress readKeyPress() override;
  bool shiftHeld() override { return false; }
  void beep() override;  // the terminal's bell, when standard error is one
  void flush() override; // sends a started line without its end
  std::string timeOfDay() override;
  void today(int& year, int& month, int& day) override;
  void suspend() override { flush(); }
  void resume() override {}
  bool isInteractive() const override { return false; }

protected:
  void onText(std::string_view sjis) override { line_ += sjis; }
  void onLineEnd() override;

private:
  void send(std::string_view text);
  Sink sink_;
  ScreenEncoding encoding_;
  std::string line_;
  std::string out_; // finished lines not yet sent
  std::chrono::steady_clock::time_point lastSend_{};
};

// The local clock, shared by the real backends.
std::string localTimeOfDay();
void localDate(int& year, int& month, int& day);

} // namespace zelk::platform
