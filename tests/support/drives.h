// DOS drives mapped onto host directories for one scope, and a scratch directory mapped as C:.
#pragma once
#include "platform/files.h"
#include "support/files.h"
#include "support/tools.h"

#include <optional>
#include <string>

namespace zelk::testsupport {

// Sets the drive map ("C=/tmp/x;D=/tmp/y"); the map in force before comes back at the end.
class ScopedDrives {
public:
  explicit ScopedDrives(const std::string& map) {
    env_.emplace(
        std::initializer_list<std::pair<const char*, std::optional<std::string>>>{{"ZELK_DRIVES", map}});
    platform::reloadDriveMap();
  }
  ~ScopedDrives() {
    env_.reset();
    platform::reloadDriveMap();
  }
  ScopedDrives(const ScopedDrives&) = delete;
  ScopedDrives& operator=(const ScopedDrives&) = delete;

private:
  std::optional<ScopedEnv> env_;
};

// A scratch directory that is drive C: while it lives.
class ScratchDrive {
public:
  explicit ScratchDrive(const std::string& tag) : dir_(tag), drives_("C=" + dir_.path().string()) {}
  const fs::path& root() const { return dir_.path(); }

private:
  ScratchDir dir_;
  ScopedDrives drives_;
};

} // namespace zelk::testsupport
