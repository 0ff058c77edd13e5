// Work files that must not outlive the program: their names are removed when it ends by a
// signal that the terminal catches (Ctrl+C, a hangup, SIGTERM), as at a normal end.
#pragma once
#include <string_view>

namespace zelk::platform {

// Keeps a work file's name for removal while it lives (the file itself is the owner's to
// remove at a normal end). Without a free place the name is simply not kept.
class ScratchName {
public:
  ScratchName() = default;
  explicit ScratchName(std::string_view dosPath) { keep(dosPath); }
  ~ScratchName() { drop(); }
  ScratchName(const ScratchName&) = delete;
  ScratchName& operator=(const ScratchName&) = delete;
  void keep(std::string_view dosPath);
  void drop();

private:
  int slot_ = -1;
};

// Removes every kept name; safe in a signal handler.
void removeScratchNames();

} // namespace zelk::platform
