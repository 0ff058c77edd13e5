// A memory of the host directories that case-insensitive path lookup had to search, so that
// each is listed once rather than on every open.
//
// main owns one for the whole process and makes it the one in use (UseNameCache); without
// one, every lookup that misses the exact spelling lists its directory, as before.
#pragma once
#include <memory>

namespace zelk::platform {

class NameCache {
public:
  // A directory is listed again when its device, inode, modification or change time (to the
  // nanosecond) differ from what its listing saw, or when the listing is older than
  // max_age_ms. The age bounds how long a change by another process can go unseen when it
  // falls within our own change to that directory (which updates the map without a listing)
  // or within one tick of a file system with coarse time stamps.
  explicit NameCache(long max_age_ms = 2000);
  ~NameCache();
  NameCache(const NameCache&) = delete;
  NameCache& operator=(const NameCache&) = delete;

  // Directories listed so far.
  long listings() const;

  struct Impl;

private:
  friend class UseNameCache;
  std::unique_ptr<Impl> impl_;
};

// While it lives, path lookup uses cache; the one in use before comes back when it ends.
class UseNameCache {
public:
  explicit UseNameCache(NameCache& cache);
  ~UseNameCache();
  UseNameCache(const UseNameCache&) = delete;
  UseNameCache& operator=(const UseNameCache&) = delete;

private:
  NameCache::Impl* previous_;
};

} // namespace zelk::platform
