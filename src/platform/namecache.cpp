// The name cache: per host directory, the names a case-insensitive lookup cannot derive from
// the spelling it was asked for.
//
// A host name is "plain" when it is its own folded form converted back to the host, as every
// name the program creates from its upper-cased paths is (ZELK.FBD, ABC00012.PRF). Such a name
// is found by one lstat of that form, live; the map only keeps the others ("zelk", "abc",
// newfiles.zek, names that are not UTF-8), keyed by their folded Shift-JIS form. That keeps a
// directory of 20,000 profiles small in memory while the rules of lookupName hold unchanged.
#include "platform/namecache.h"

#include "platform/dospath.h"

#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

namespace zelk::platform {

namespace {

using Clock = std::chrono::steady_clock;

// The maps of the cache that lookups use now; main's, or a test's.
NameCache::Impl* inUse = nullptr;

struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{}, ctime{};

  static Stamp of(const struct stat& st) { return Stamp{st.st_dev, st.st_ino, st.st_mtim, st.st_ctim}; }
  bool operator==(const Stamp& o) const {
    return dev == o.dev && ino == o.ino && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

bool isPlainHostName(const std::string& host) {
  bool ascii = true;
  for (unsigned char c : host) {
    if (c >= 0x80)
      ascii = false;
    else if (c >= 'a' && c <= 'z')
      return false;
  }
  return ascii || detail::dosNameToHost(detail::foldCase(detail::hostNameToDos(host))) == host;
}

// Time stamps as coarse as a FAT disk's two seconds, with a margin: a directory changed within
// this long before its listing may change again without its stamp moving.
constexpr std::chrono::seconds kStampTick{3};

bool changedLately(const struct stat& st) {
  const std::chrono::seconds last(std::max(st.st_mtim.tv_sec, st.st_ctim.tv_sec));
  return std::chrono::system_clock::now().time_since_epoch() - last < kStampTick;
}

bool statDirectory(const std::string& hostDir, struct stat& st) {
  return ::stat(hostDir.empty() ? "." : hostDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

struct NameCache::Impl {
  struct Directory {
    Stamp stamp;
    Clock::time_point listedAt;
    // The stamp may hide a change from the map: the listing came within a time-stamp tick of
    // the directory's last change, or the map took one of our changes without a listing and
    // so whatever else changed with it. Such a map is trusted for maxAge only.
    bool mayMiss = false;
    bool readable = false;
    // Folded Shift-JIS name -> the host names that are not plain, sorted byte-wise.
    std::unordered_map<std::string, std::vector<std::string>> names;
  };

  Impl(long maxAgeMs, long dirMaxAgeMs)
      : maxAge(std::chrono::milliseconds(maxAgeMs)), dirMaxAge(std::chrono::milliseconds(dirMaxAgeMs)) {}

  Clock::duration maxAge;
  long listings = 0;
  std::unordered_map<std::string, Directory> dirs; // by host path, as lookup builds it

  struct Mapped {
    detail::MappedDirectory dir;
    Clock::time_point at;
  };
  Clock::duration dirMaxAge;
  std::unordered_map<std::string, Mapped> dosDirs; // by the key resolve builds

  // The map of a directory, listed again when it is stale; nullptr when it is no directory.
  Directory* current(const std::string& hostDir, const struct stat* known = nullptr) {
    struct stat st;
    if (known) {
      st = *known;
    } else if (!statDirectory(hostDir, st)) {
      dirs.erase(hostDir);
      return nullptr;
    }
    const Stamp stamp = Stamp::of(st);
    const Clock::time_point now = Clock::now();
    auto [it, added] = dirs.try_emplace(hostDir);
    Directory& d = it->second;
    if (!added && d.stamp == stamp && (!d.mayMiss || now - d.listedAt < maxAge)) return &d;
    // The stamp is taken before the listing: a change made while it runs shows next time.
    d.stamp = stamp;
    d.listedAt = now;
    d.mayMiss = changedLately(st);
    d.names.clear();
    ++listings;
    DIR* dir = ::opendir(hostDir.empty() ? "." : hostDir.c_str());
    d.readable = dir != nullptr;
    if (!dir) return &d;
    while (const dirent* e = ::readdir(dir)) {
      std::string name(e->d_name);
      if (name == "." || name == ".." || isPlainHostName(name)) continue;
      add(d, name);
    }
    ::closedir(dir);
    return &d;
  }

  static void add(Directory& d, const std::string& host) {
    auto& v = d.names[detail::foldCase(detail::hostNameToDos(host))];
    auto at = std::lower_bound(v.begin(), v.end(), host);
    if (at == v.end() || *at != host) v.insert(at, host);
  }

  static void remove(Directory& d, const std::string& host) {
    auto it = d.names.find(detail::foldCase(detail::hostNameToDos(host)));
    if (it == d.names.end()) return;
    auto& v = it->second;
    v.erase(std::remove(v.begin(), v.end(), host), v.end());
    if (v.empty()) d.names.erase(it);
  }

  // The lookup's search after its exact spelling (host name exact) was not found.
  std::string find(const std::string& hostDir, std::string_view sjisName, const std::string& exact,
                   const struct stat* dirStat) {
    Directory* d = current(hostDir, dirStat);
    if (!d || !d->readable) return std::string(); // as a listing that cannot be read
    const std::string key = detail::foldCase(sjisName);
    std::string best;
    if (auto it = d->names.find(key); it != d->names.end()) {
      for (const std::string& host : it->second) {
        if (host != exact) { // just found missing: the map has not seen its removal yet
          best = host;
          break;
        }
      }
    }
    // The one plain name with this folded form, if the directory holds it.
    std::string plain = detail::dosNameToHost(key);
    if (plain != exact && plain != "." && plain != ".." && (best.empty() || plain < best)) {
      struct stat st;
      if (::lstat(detail::joinHost(hostDir, plain).c_str(), &st) == 0) best = std::move(plain);
    }
    return best;
  }

  // Our own change of one entry: the map follows it and takes the directory's new stamp, so
  // the change needs no listing.
  void changed(const std::string& hostPath, bool present) {
    if (!present) unmapUnder(hostPath);
    const std::string dir = detail::hostParent(hostPath);
    auto it = dirs.find(dir);
    if (it == dirs.end()) return;
    Directory& d = it->second;
    const std::string name = detail::hostName(hostPath);
    if (!isPlainHostName(name)) {
      if (present)
        add(d, name);
      else
        remove(d, name);
    }
    struct stat st;
    if (!statDirectory(dir, st)) {
      dirs.erase(it);
      return;
    }
    const Stamp stamp = Stamp::of(st);
    if (!(stamp == d.stamp)) d.mayMiss = true;
    d.stamp = stamp;
  }

  // A directory that is gone takes the mapped directories in it along.
  void unmapUnder(const std::string& hostPath) {
    for (auto it = dosDirs.begin(); it != dosDirs.end();) {
      const std::string& h = it->second.dir.host;
      const bool under = h.size() >= hostPath.size() && h.compare(0, hostPath.size(), hostPath) == 0 &&
                         (h.size() == hostPath.size() || h[hostPath.size()] == '/');
      it = under ? dosDirs.erase(it) : std::next(it);
    }
  }
};

NameCache::NameCache(long max_age_ms, long dir_max_age_ms)
    : impl_(std::make_unique<Impl>(max_age_ms, dir_max_age_ms)) {}
NameCache::~NameCache() {
  if (inUse == impl_.get()) inUse = nullptr;
}
long NameCache::listings() const { return impl_->listings; }

UseNameCache::UseNameCache(NameCache& cache) : previous_(inUse) { inUse = cache.impl_.get(); }
UseNameCache::~UseNameCache() { inUse = previous_; }

namespace detail {

bool lookupCached(const std::string& hostDir, std::string_view sjisName, const std::string& exact,
                  std::string& found, const struct stat* dirStat) {
  if (!inUse) return false;
  found = inUse->find(hostDir, sjisName, exact, dirStat);
  return true;
}

bool cachedOddNames(const std::string& hostDir, std::vector<std::string>& names) {
  if (!inUse) return false;
  const NameCache::Impl::Directory* d = inUse->current(hostDir);
  if (!d || !d->readable) return false;
  for (const auto& [folded, hosts] : d->names) names.insert(names.end(), hosts.begin(), hosts.end());
  return true;
}

bool directoryMapInUse() { return inUse != nullptr; }

const MappedDirectory* mappedDirectory(const std::string& key) {
  if (!inUse) return nullptr;
  auto it = inUse->dosDirs.find(key);
  if (it == inUse->dosDirs.end()) return nullptr;
  if (Clock::now() - it->second.at >= inUse->dirMaxAge) {
    inUse->dosDirs.erase(it);
    return nullptr;
  }
  return &it->second.dir;
}

void mapDirectory(const std::string& key, const std::string& hostDir, const struct stat& st) {
  if (inUse)
    inUse->dosDirs[key] =
        NameCache::Impl::Mapped{MappedDirectory{hostDir, st.st_dev, st.st_ino}, Clock::now()};
}

void unmapDirectory(const std::string& key) {
  if (inUse) inUse->dosDirs.erase(key);
}

void noteCreated(const std::string& hostPath) {
  if (inUse) inUse->changed(hostPath, true);
}

void noteRemoved(const std::string& hostPath) {
  if (inUse) inUse->changed(hostPath, false);
}

void noteRenamed(const std::string& fromHost, const std::string& toHost) {
  noteRemoved(fromHost);
  noteCreated(toHost);
}

} // namespace detail
} // namespace zelk::platform
