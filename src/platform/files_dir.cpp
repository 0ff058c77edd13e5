// Directory services: DOS pattern search, delete by pattern, rename, directories, free space.
#include "platform/dospath.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "platform/txn.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zelk::platform {
namespace {

int errnoResult(const std::string& hostPath = std::string()) {
  return detail::dosErrorFromErrno(errno, hostPath);
}

// Splits a name at its last dot: "A.B.C" -> "A.B" and "C"; no dot -> all base, no extension.
void splitExtension(std::string_view name, std::string_view& base, std::string_view& ext) {
  size_t dot = name.rfind('.'); // a dot is never a trail byte
  if (dot == std::string_view::npos) {
    base = name;
    ext = std::string_view();
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
}

size_t charLen(std::string_view s, size_t i) {
  return (isLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// One field (base or extension) the DOS way: "*" matches the rest of the field (whatever
// follows it in the pattern field is ignored), "?" matches one character or, once the name
// has run out, nothing.
bool matchField(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  while (p < pattern.size()) {
    char pc = pattern[p];
    if (pc == '*') return true;
    if (pc == '?') {
      ++p;
      if (n < name.size()) n += charLen(name, n);
      continue;
    }
    if (n >= name.size()) return false;
    size_t pl = charLen(pattern, p), nl = charLen(name, n);
    if (pl != nl) return false;
    if (pl == 1 ? upperAscii(pc) != upperAscii(name[n]) : pattern.substr(p, 2) != name.substr(n, 2))
      return false;
    p += pl;
    n += nl;
  }
  return n == name.size();
}

void fillTimes(DirEntry& e, std::int64_t mtime) {
  e.mtime = mtime;
  std::time_t t = static_cast<std::time_t>(mtime);
  std::tm tm{};
  if (!::localtime_r(&t, &tm)) return;
  e.dosDate = packDosDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  e.dosTime = packDosTime(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// A listable entry: a plain file or a directory (links followed; a dangling link counts as
// an empty file, so that deleting by pattern clears it), not a dot name.
bool makeEntry(const std::string& hostDir, const std::string& hostName, DirEntry& e) {
  if (hostName.empty() || hostName[0] == '.') return false;
  std::string path = detail::joinHost(hostDir, hostName);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    st.st_mode = S_IFREG;
    st.st_size = 0;
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
  e.name = detail::hostNameToDos(hostName);
  e.isDirectory = S_ISDIR(st.st_mode);
  e.size = e.isDirectory ? 0 : static_cast<std::int64_t>(st.st_size);
  fillTimes(e, static_cast<std::int64_t>(st.st_mtime));
  return true;
}

// Resolves the directory of a pattern; 76 when it is not an existing directory.
int patternDirectory(std::string_view dosPattern, std::string& hostDir, std::string& name) {
  std::string dir;
  detail::splitLastComponent(dosPattern, dir, name);
  detail::DosPathParts parts;
  int err = detail::splitDosPath(dosPattern, true, parts); // checks the whole pattern
  if (err != kOk) return err;
  if (dir.empty()) {
    hostDir.clear();
    return kOk;
  }
  err = detail::resolve(dir, false, hostDir);
  if (err != kOk) return err;
  struct stat st;
  if (::stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
  return kOk;
}

// Host names in a directory matching a pattern, sorted by their Shift-JIS form.
int matchingNames(std::string_view dosPattern, std::string& hostDir, std::vector<DirEntry>& out,
                  std::vector<std::string>* hostNames) {
  std::string name;
  int err = patternDirectory(dosPattern, hostDir, name);
  if (err != kOk) return err;
  std::vector<std::pair<DirEntry, std::string>> found;
  if (name.empty()) return kFileNotFound;
  if (!detail::hasWildcard(name)) {
    // A plain name: the entry the path lookup would choose, not every case variant.
    std::string host = detail::lookupName(hostDir, name);
    DirEntry e;
    if (!host.empty() && makeEntry(hostDir, host, e)) found.emplace_back(std::move(e), host);
  } else {
    DIR* dir = ::opendir(hostDir.empty() ? "." : hostDir.c_str());
    if (!dir) return errnoResult(hostDir);
    while (const dirent* d = ::readdir(dir)) {
      std::string host(d->d_name);
      if (host.empty() || host[0] == '.' || !matchDosPattern(name, detail::hostNameToDos(host))) continue;
      DirEntry e;
      if (makeEntry(hostDir, host, e)) found.emplace_back(std::move(e), std::move(host));
    }
    ::closedir(dir);
  }
  if (found.empty()) return kFileNotFound;
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first.name != b.first.name ? a.first.name < b.first.name : a.second < b.second;
  });
  for (auto& [entry, host] : found) {
    out.push_back(std::move(entry));
    if (hostNames) hostNames->push_back(std::move(host));
  }
  return kOk;
}

} // namespace

bool matchDosPattern(std::string_view pattern, std::string_view name) {
  std::string_view pb, pe, nb, ne;
  splitExtension(pattern, pb, pe);
  splitExtension(name, nb, ne);
  return matchField(pb, nb) && matchField(pe, ne);
}

DosError findFiles(std::string_view dosPattern, std::vector<DirEntry>& entries) {
  std::string hostDir;
  std::vector<DirEntry> found;
  int err = matchingNames(dosPattern, hostDir, found, nullptr);
  if (err == kOk) entries = std::move(found);
  return asDosError(err);
}

DosError deleteFiles(std::string_view dosPattern, Transaction* txn) {
  if (txn) {
    std::string dir, name, host;
    detail::splitLastComponent(dosPattern, dir, name);
    if (!detail::hasWildcard(name) && txn->resolve(dosPattern, host) == kOk) {
      // One name: staged away, whether it is on disk or only in the run.
      std::string readPath;
      long size = 0;
      const Transaction::View v =
          txn->keptSize(host, size) ? Transaction::View::Staged : txn->view(host, readPath);
      struct stat st;
      if (v == Transaction::View::Staged ||
          (v == Transaction::View::Untouched && ::lstat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)))
        txn->remove(host);
      return kOk;
    }
  }
  std::string hostDir;
  std::vector<DirEntry> found;
  std::vector<std::string> hosts;
  int err = matchingNames(dosPattern, hostDir, found, &hosts);
  if (txn && (err == kOk || err == kFileNotFound)) {
    // Staged: the files go at the commit, together with what the run made and matches.
    std::string dir, name;
    detail::splitLastComponent(dosPattern, dir, name);
    for (size_t i = 0; i < found.size(); ++i)
      if (!found[i].isDirectory) txn->remove(detail::joinHost(hostDir, hosts[i]));
    for (const std::string& staged : txn->stagedIn(hostDir))
      if (matchDosPattern(name, detail::hostNameToDos(detail::hostName(staged)))) txn->remove(staged);
    return kOk;
  }
  if (err == kFileNotFound || err == kPathNotFound) {
    // Nothing to delete; an unmapped drive is still reported.
    return hasUnmappedDrive(dosPattern) ? kPathNotFound : kOk;
  }
  if (err != kOk) return asDosError(err);
  int result = kOk;
  for (size_t i = 0; i < found.size(); ++i) {
    if (found[i].isDirectory) continue;
    std::string path = detail::joinHost(hostDir, hosts[i]);
    if (::unlink(path.c_str()) == 0)
      detail::noteRemoved(path);
    else if (errno != ENOENT && result == kOk)
      result = errnoResult(path);
  }
  return asDosError(result);
}

DosError renameFile(std::string_view fromDos, std::string_view toDos, Transaction* txn) {
  std::string from, to;
  int err = detail::resolveIn(txn, fromDos, from);
  if (err == kPathNotFound && !hasUnmappedDrive(fromDos)) return kOk; // a missing source is not an error
  if (err != kOk) return asDosError(err);
  if (txn) {
    err = txn->resolve(toDos, to);
    return asDosError(err != kOk ? err : txn->rename(from, to));
  }
  struct stat st;
  if (::lstat(from.c_str(), &st) != 0) return asDosError(errno == ENOENT ? kOk : errnoResult(from));
  err = detail::resolve(toDos, false, to);
  if (err != kOk) return asDosError(err);
  if (::rename(from.c_str(), to.c_str()) == 0) {
    detail::noteRenamed(from, to);
    return kOk;
  }
  if (errno != EXDEV) return asDosError(errnoResult(to));
  // Different host file systems behind two drives: copy, then remove the source.
  if (S_ISDIR(st.st_mode)) return kAccessError;
  err = copyFile(fromDos, toDos);
  if (err != kOk) return asDosError(err);
  if (::unlink(from.c_str()) != 0) return asDosError(errnoResult(from));
  detail::noteRemoved(from);
  return kOk;
}

DosError makeDirectory(std::string_view dosPath) {
  std::string host;
  int err = detail::resolve(dosPath, false, host);
  if (err != kOk) return asDosError(err);
  if (::mkdir(host.c_str(), 0777) == 0) {
    detail::noteCreated(host);
    // Its name made durable at once: a run's files put into it must not vanish with it.
    const std::string parent = detail::hostParent(host);
    const int fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int synced = fd >= 0 && ::fsync(fd) == 0 ? 0 : errno;
    if (fd >= 0) ::close(fd);
    if (synced != 0) {
      errno = synced;
      return asDosError(errnoResult(parent));
    }
    return kOk;
  }
  int saved = errno;
  struct stat st;
  if (saved == EEXIST && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kOk;
  errno = saved;
  return asDosError(errnoResult(host));
}

DosError MakeDirChain(std::string_view path) {
  // A kanji's trail byte 5Ch is no separator.
  const auto charLength = [&](size_t i) {
    return isLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size() ? 2 : 1;
  };
  size_t end = 0; // past the last separator: a short setting is a name prefix, not a directory
  for (size_t i = 0; i < path.size(); i += charLength(i))
    if (isPathSeparator(path[i])) end = i + 1;
  if (end == 0) return kOk;
  // Nearly always there already, and then so is every level above it: nothing to make.
  const std::string_view dir = path.substr(0, end);
  if (directoryExists(dir)) return kOk;
  DosError last = kOk;
  for (size_t i = 0; i < end; i += charLength(i)) {
    // A level that exists, or a drive name, is no directory to make: only the outcome counts.
    if (isPathSeparator(path[i]) && i > 0) last = makeDirectory(path.substr(0, i));
  }
  if (directoryExists(dir)) return kOk;
  return last != kOk ? last : kPathNotFound;
}

DosError removeDirectory(std::string_view dosPath) {
  std::string host;
  int err = detail::resolve(dosPath, false, host);
  if (err != kOk) return asDosError(err);
  if (::rmdir(host.c_str()) == 0) {
    detail::noteRemoved(host);
    return kOk;
  }
  return asDosError(errno == ENOENT ? kPathNotFound : errnoResult(host));
}

DosError freeSpace(std::string_view dosPath, std::int64_t& bytes) {
  std::string host;
  int err = detail::resolve(dosPath, false, host);
  if (err != kOk) return asDosError(err);
  struct statvfs vfs;
  // A path not created yet: ask its directory.
  while (::statvfs(host.empty() ? "." : host.c_str(), &vfs) != 0) {
    if (errno != ENOENT || host.empty() || host == "/") return asDosError(errnoResult(host));
    host = detail::hostParent(host);
  }
  bytes = static_cast<std::int64_t>(vfs.f_bavail) * static_cast<std::int64_t>(vfs.f_frsize);
  return kOk;
}

} // namespace zelk::platform
