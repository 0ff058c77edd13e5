// The headless console for tests: in-memory planes, scripted keys (with SHIFT), a fixed
// clock, and a dump of the screen as text plus attributes.
#pragma once
#include "platform/console.h"

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zelk::platform {

// Thrown when a screen asks for a key after the script ran dry: the test fails, never hangs.
struct KeyScriptExhausted : std::runtime_error {
  KeyScriptExhausted() : std::runtime_error("headless console: key script ran dry") {}
};

class HeadlessConsole : public Console {
public:
  explicit HeadlessConsole(int rows = 25);

  // Queues keys. Text is UTF-8 for readability (converted to Shift-JIS, one key per
  // character); special keys by name: "<Up>" "<Down>" "<Left>" "<Right>" "<PgUp>" "<PgDn>"
  // "<Home>" "<End>" "<Ins>" "<Del>" "<F1>".."<F10>" "<S-F1>".."<S-F10>" "<Enter>" "<Esc>"
  // "<BS>" "<Tab>" "<lt>" (a literal "<"); "<S>" before a key holds SHIFT for it; "<idle>"
  // delivers one empty poll ("<S><idle>": one with SHIFT held, as shiftHeld() then tells);
  // "<rows 40>" one after the terminal's height changed to 40 rows. As on a terminal, an upper-case ASCII
  // letter and the SHIFT+F-keys come with SHIFT held; type "d", not "D", for a plain command letter. An
  // unknown name throws std::invalid_argument.
  void type(std::string_view script);
  void pushKey(std::string key, bool shift = false); // raw Shift-JIS key
  size_t pendingKeys() const { return keys_.size(); }
  // How many empty polls in a row may be answered while the script is empty before it counts
  // as dry and readKey throws KeyScriptExhausted (default 1000).
  void setIdleAllowance(int polls) { idleAllowance_ = polls; }

  void setTime(std::string hhmmss) { time_ = std::move(hhmmss); }
  void setDate(int y, int m, int d) {
    year_ = y;
    month_ = m;
    day_ = d;
  }

  // Row text as UTF-8 (trailing blanks kept), and the raw Shift-JIS bytes.
  std::string rowText(int row) const;
  std::string rowBytes(int row) const;
  std::uint8_t attrAt(int row, int col) const;
  // One letter per cell for the attribute: the colour as k b r m g c y w (black, blue, red,
  // magenta, green, cyan, yellow, white), upper case when reversed, "." when not visible.
  std::string rowColours(int row) const;
  // The whole screen: one UTF-8 line per row.
  std::string dump() const;
  int beeps() const { return beeps_; }
  int suspends() const { return suspends_; }

  KeyPress readKeyPress() override;
  bool shiftHeld() override;
  void beep() override { ++beeps_; }
  void flush() override {}
  std::string timeOfDay() override { return time_; }
  void today(int& y, int& m, int& d) override {
    y = year_;
    m = month_;
    d = day_;
  }
  void suspend() override { ++suspends_; }
  void resume() override {}
  void showWhileSuspended(std::string_view sjisLine) override { suspendedText_.emplace_back(sjisLine); }
  void showAtWhileSuspended(int row, int col, std::string_view sjisText) override {
    suspendedText_.emplace_back(sjisText);
    suspendedAt_ = {row, col};
  }
  void clearWhileSuspended() override { ++suspendedClears_; }
  // How often the real screen was blanked for a child; where the last placed text went.
  int suspendedClears() const { return suspendedClears_; }
  std::pair<int, int> suspendedAt() const { return suspendedAt_; }
  // Takes one key, as a pause on the real terminal would: keys typed before it are dropped.
  void waitKeyWhileSuspended() override {
    while (!readKeyPress().bytes.empty()) {
    }
    while (readKeyPress().bytes.empty()) {
    }
  }
  // Lines shown on the real terminal while a child program had it.
  const std::vector<std::string>& suspendedText() const { return suspendedText_; }
  bool isInteractive() const override { return true; }

private:
  struct Key {
    std::string bytes;
    bool shift;
    bool idle;
    int rows = 0;
  };
  std::deque<Key> keys_;
  int idleAllowance_ = 1000;
  int idlePolls_ = 0;
  std::optional<bool> idleShift_; // the last poll was empty: with SHIFT held ("<S><idle>") or not
  std::string time_ = "12:34:56";
  int year_ = 2026, month_ = 12, day_ = 20;
  int beeps_ = 0;
  int suspends_ = 0;
  std::vector<std::string> suspendedText_;
  int suspendedClears_ = 0;
  std::pair<int, int> suspendedAt_{0, 0};
};

} // namespace zelk::platform
