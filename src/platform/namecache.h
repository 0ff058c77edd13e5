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
  // nanosecond) differ from what its listing saw. A map whose time stamps cannot tell all
  // changes (the directory changed within a few seconds before its listing, a tick of a file
  // system with coarse stamps; or the map took one of our own changes, and so whatever another
  // process changed in the same instant) is trusted for max_age_ms after its listing only.
  //
  // A DOS directory is resolved to its host directory once and then kept for dir_max_age_ms;
  // sooner again when that host directory has gone or is another one (a file in it was not
  // found and a look at the directory showed it), or when we removed or renamed it.
  explicit NameCache(long max_age_ms = 2000, long dir_max_age_ms = 10000);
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
