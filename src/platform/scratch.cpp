// The kept names live in a fixed table: a signal handler may only read memory and unlink.
#include "platform/scratch.h"

#include "platform/files.h"

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <unistd.h>

namespace zelk::platform {
namespace {

struct Slot {
  std::atomic<bool> used{false};
  std::atomic<bool> ready{false}; // path written
  char path[PATH_MAX] = {};
};
// The one table of the process: a signal handler has no other way to it.
Slot g_slots[16];

} // namespace

void ScratchName::keep(std::string_view dosPath) {
  drop();
  std::string host;
  if (resolvePath(dosPath, host) != kOk || host.size() >= PATH_MAX) return;
  for (int i = 0; i < static_cast<int>(std::size(g_slots)); ++i) {
    bool expected = false;
    if (!g_slots[i].used.compare_exchange_strong(expected, true)) continue;
    std::memcpy(g_slots[i].path, host.c_str(), host.size() + 1);
    g_slots[i].ready = true;
    slot_ = i;
    return;
  }
}

void ScratchName::drop() {
  if (slot_ < 0) return;
  g_slots[slot_].ready = false;
  g_slots[slot_].used = false;
  slot_ = -1;
}

void removeScratchNames() {
  for (Slot& s : g_slots)
    if (s.ready) ::unlink(s.path);
}

} // namespace zelk::platform
