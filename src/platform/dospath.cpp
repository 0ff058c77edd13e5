// DOS paths on the host: drive map, case-insensitive lookup, name encodings, errno mapping.
#include "platform/dospath.h"

#include "platform/files.h"
#include "platform/process.h"
#include "platform/sjis.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <optional>
#include <sys/stat.h>

namespace zelk::platform {
namespace {

// Keys are upper-case letters and values host directories that are not empty. loaded is kept apart
// from an empty dirs, so a run without any mapping reads the environment once and not on each
// lookup.
struct DriveMap {
  bool loaded = false;
  std::map<char, std::string> dirs;
};

DriveMap& driveMap() {
  static DriveMap map;
  return map;
}

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ZELK_DRIVES="C=/home/me/dos/c;D=/mnt/d"; malformed entries are ignored.
void loadDriveMap() {
  DriveMap& map = driveMap();
  // A reload starts from nothing, so a letter that has left the variable is no longer mapped.
  map.dirs.clear();
  map.loaded = true;
  const char* env = std::getenv("ZELK_DRIVES");
  if (!env) return;
  std::string_view rest(env);
  while (!rest.empty()) {
    size_t semi = rest.find(';');
    // With no semicolon left, semi is npos and substr takes the whole rest, so the last entry
    // needs no terminator.
    std::string_view item = rest.substr(0, semi);
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    // Three characters is the least that names a directory. "C=" is dropped here because an empty
    // directory would look like an unmapped drive to splitDosPath.
    if (item.size() < 3 || !isLetter(item[0]) || item[1] != '=') continue;
    // Trailing slashes go, but a lone "/" stays: "C=/dos/" maps to "/dos" and "C=/" to "/".
    std::string dir(item.substr(2));
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // When a letter appears twice, in either case, the later entry wins.
    map.dirs[upper(item[0])] = dir;
  }
}

const DriveMap& currentDriveMap() {
  if (!driveMap().loaded) loadDriveMap();
  return driveMap();
}

// The drive letter of a DOS path, if it has one.
std::optional<char> driveOf(std::string_view dosPath) {
  if (dosPath.size() >= 2 && isLetter(dosPath[0]) && dosPath[1] == ':') return upper(dosPath[0]);
  return std::nullopt;
}

// lstat does not follow links, so a symbolic link whose target is gone still counts as an existing
// name.
bool lstatOk(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// stat follows links, so a link to a directory passes. The empty string stands for the current
// directory, matching what hostParent returns for a bare name.
bool isDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

void reloadDriveMap() { loadDriveMap(); }

std::vector<char> mappedDrives() {
  std::vector<char> letters;
  for (const auto& [letter, dir] : currentDriveMap().dirs) letters.push_back(letter);
  return letters;
}

// A: is never reported, because splitDosPath falls back to the private scratch directory for it. A
// path without a drive letter gives false.
bool hasUnmappedDrive(std::string_view dosPath) {
  auto drive = driveOf(dosPath);
  return drive && *drive != 'A' && !currentDriveMap().dirs.count(*drive);
}

DosError resolvePath(std::string_view dosPath, std::string& hostPath) {
  std::string host;
  int err = detail::resolve(dosPath, false, host);
  // detail::resolve may leave a guessed path behind when it fails; the caller's string is changed
  // only on success.
  if (err == kOk) hostPath = std::move(host);
  return asDosError(err);
}

namespace detail {

std::string dosNameToHost(std::string_view sjisName) {
  return sjisToUtf8(sjisName, Unconvertible::KeepBytes);
}

std::string hostNameToDos(std::string_view hostName) {
  if (!isValidUtf8(hostName)) return std::string(hostName);
  return utf8ToSjis(hostName, Unconvertible::KeepBytes);
}

// Bytes are taken in pairs after a lead byte. In 83 61 the second byte equals "a" but belongs to a
// two-byte character; raising it to 41 would name another character.
std::string foldCase(std::string_view sjis) {
  std::string out(sjis);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (isLeadByte(c))
      ++i; // skip the trail byte: it may look like a letter
    else
      out[i] = upper(out[i]);
  }
  return out;
}

// Steps over two-byte characters as splitDosPath does, so both agree on which bytes are wildcards.
bool hasWildcard(std::string_view sjis) {
  for (size_t i = 0; i < sjis.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(sjis[i]);
    if (isLeadByte(c))
      ++i;
    else if (c == '*' || c == '?')
      return true;
  }
  return false;
}

std::string joinHost(const std::string& dir, const std::string& name) {
  // A bare name must stay relative; adding the slash here would move it to the host's root.
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string hostParent(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

// Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, so a bare name comes back
// whole.
std::string hostName(const std::string& hostPath) { return hostPath.substr(hostPath.find_last_of('/') + 1); }

void splitLastComponent(std::string_view dosPath, std::string& dir, std::string& name) {
  // The cut starts behind the drive colon, so "C:A.TXT" splits into "C:" and "A.TXT", while
  // "C:\DIR\A.TXT" splits into "C:\DIR\" and "A.TXT".
  size_t cut = driveOf(dosPath) ? 2 : 0;
  for (size_t i = cut; i < dosPath.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(dosPath[i]);
    if (isLeadByte(c))
      ++i;
    else if (isPathSeparator(dosPath[i]))
      cut = i + 1;
  }
  cut = std::min(cut, dosPath.size());
  dir.assign(dosPath.substr(0, cut));
  name.assign(dosPath.substr(cut));
}

int splitDosPath(std::string_view dosPath, bool allowWildLast, DosPathParts& parts) {
  parts = DosPathParts();
  if (dosPath.empty()) return kBadFileName;
  std::string_view rest = dosPath;
  bool rooted = false; // ".." cannot climb above the base
  if (auto drive = driveOf(dosPath)) {
    // What follows the colon is taken from the drive's directory whether or not it starts with a
    // separator: "C:X" and "C:\X" give the same components, as the empty name before the separator
    // is dropped below.
    rest.remove_prefix(2);
    const auto& dirs = currentDriveMap().dirs;
    auto it = dirs.find(*drive);
    if (it != dirs.end())
      parts.base = it->second;
    else if (*drive == 'A')
      parts.base = privateScratchDir();
    if (parts.base.empty()) // unmapped, or no private scratch space for A:
      return kPathNotFound;
    rooted = true;
  } else if (isPathSeparator(rest.front())) {
    parts.base.assign(1, '/'); // (GCC 12 warns falsely on = "/" at -O3)
    rooted = true;
  }

  std::vector<std::string> raw;
  std::string current;
  bool wildSeen = false;
  for (size_t i = 0; i < rest.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(rest[i]);
    // A pair is copied whole, since its trail byte can equal a backslash (5C) or "|" (7C). A lead
    // byte that ends the path has no partner and goes through the checks below as a single byte.
    if (isLeadByte(c) && i + 1 < rest.size()) {
      current.append(rest.substr(i, 2));
      ++i;
      continue;
    }
    if (isPathSeparator(rest[i])) {
      if (wildSeen) return kBadFileName; // wildcards only in the last component
      raw.push_back(std::move(current));
      // A moved-from string has no guaranteed content, so it is emptied before the next component
      // is collected.
      current.clear();
      continue;
    }
    if (c < 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '|' || c == ':')
      return kBadFileName;
    if (c == '*' || c == '?') {
      if (!allowWildLast) return kBadFileName;
      wildSeen = true;
    }
    current.push_back(rest[i]);
  }
  // Pushed even when empty: after a trailing separator the empty name is dropped below, so
  // "C:\DIR\" equals "C:\DIR".
  raw.push_back(std::move(current));

  for (auto& name : raw) {
    if (name.empty() || name == ".") continue;
    // Applied to the spelling alone, without asking the disk: "A\..\B" becomes "B" even if A does
    // not exist. A relative "..\..\X" keeps both "..", because one ".." must not cancel another;
    // "C:\..\X" is just X.
    if (name == "..") {
      if (!parts.components.empty() && parts.components.back() != "..")
        parts.components.pop_back();
      else if (!rooted)
        parts.components.push_back(name);
      continue;
    }
    parts.components.push_back(std::move(name));
  }
  return kOk;
}

std::string lookupName(const std::string& hostDir, std::string_view sjisName) {
  std::string exact = dosNameToHost(sjisName);
  if (lstatOk(joinHost(hostDir, exact))) return exact;
  // True makes the cache's answer final, even an empty one; the directory is listed here only when
  // no cache is in use.
  if (std::string found; lookupCached(hostDir, sjisName, exact, found)) return found;
  DIR* dir = ::opendir(hostDir.empty() ? "." : hostDir.c_str());
  if (!dir) return std::string();
  std::string wanted = foldCase(sjisName);
  std::string best;
  while (const dirent* e = ::readdir(dir)) {
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    // Both sides are compared as folded Shift-JIS, but the host's own spelling is what gets
    // returned.
    if (foldCase(hostNameToDos(name)) != wanted) continue;
    // readdir promises no order, so taking the smallest name keeps the choice stable: of "Readme"
    // and "README" the latter wins, as "E" sorts before "e". The name is copied because the entry
    // may be overwritten by the next readdir.
    if (best.empty() || name < std::string_view(best)) best.assign(name);
  }
  ::closedir(dir);
  return best;
}

namespace {

// The directory map's key of a path's directory: its base and its components but the last, as
// spelled (a spelling that differs in case may find another directory). Empty when the path
// is not one the map keeps: relative to the current directory, or without a directory part.
std::string directoryKey(const DosPathParts& parts) {
  if (parts.base.empty() || parts.components.size() < 2 || !directoryMapInUse()) return std::string();
  std::string key = parts.base;
  // Base "/dos" with components DATA and A.TXT gives the key "/dos\DATA". No ".." can occur in it,
  // since those survive only when the base is empty.
  for (size_t i = 0; i + 1 < parts.components.size(); ++i) {
    key += '\\';
    key += parts.components[i];
  }
  return key;
}

// The path through a mapped directory: true with hostPath set, false when the map does not
// know the directory or it has gone (the walk then finds it again).
bool resolveMapped(const DosPathParts& parts, const std::string& key, bool allowWildLast,
                   std::string& hostPath) {
  const MappedDirectory* dir = mappedDirectory(key);
  if (!dir) return false;
  const std::string& last = parts.components.back();
  if (allowWildLast && hasWildcard(last)) return false;
  const std::string exact = dosNameToHost(last);
  std::string path = joinHost(dir->host, exact);
  // An exact hit costs one lstat; the directory itself is checked only after a miss.
  if (lstatOk(path)) {
    hostPath = std::move(path);
    return true;
  }
  struct stat st;
  // A directory deleted and made again under the same name has another identity, so device and
  // inode are compared before the mapped entry may answer for a missing name.
  if (::stat(dir->host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != dir->dev ||
      st.st_ino != dir->ino) {
    unmapDirectory(key);
    return false;
  }
  std::string found;
  lookupCached(dir->host, last, exact, found, &st);
  // With no case variant found, the name stays as spelled and the result is still success, as in
  // the walk in resolve, so a new file can be created there.
  hostPath = joinHost(dir->host, found.empty() ? exact : found);
  return true;
}

// Keeps the directory a walk found for the next path in it.
void rememberDirectory(const std::string& key, const std::string& hostDir) {
  struct stat st;
  if (!key.empty() && ::stat(hostDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    mapDirectory(key, hostDir, st);
}

} // namespace

// Tries the cheapest way first: the mapped directory, then the path as spelled, then a walk that
// looks up each component without regard to case. kOk does not mean that the file exists, only
// that its directory does; callers find out when they use the path.
int resolve(std::string_view dosPath, bool allowWildLast, std::string& hostPath) {
  DosPathParts parts;
  int err = splitDosPath(dosPath, allowWildLast, parts);
  if (err != kOk) return err;

  const std::string key = directoryKey(parts);
  if (!key.empty() && resolveMapped(parts, key, allowWildLast, hostPath)) return kOk;

  // Exact spelling first: one stat when the path exists as written.
  std::string exact = parts.base;
  for (const auto& c : parts.components) exact = joinHost(exact, dosNameToHost(c));
  if (exact.empty()) exact.assign(1, '.');
  if (lstatOk(exact)) {
    if (!key.empty()) rememberDirectory(key, hostParent(exact));
    hostPath = exact;
    return kOk;
  }

  std::string current = parts.base;
  for (size_t i = 0; i < parts.components.size(); ++i) {
    const std::string& c = parts.components[i];
    if (c == "..") { // only left at the start of a relative host path
      current = joinHost(current, c);
      continue;
    }
    bool last = i + 1 == parts.components.size();
    // A wildcard pattern is not looked up. It stays empty here and is appended as spelled below,
    // so the caller gets the real directory plus the pattern.
    std::string found = (last && allowWildLast && hasWildcard(c)) ? std::string() : lookupName(current, c);
    if (!found.empty() && !last && !isDirectory(joinHost(current, found)))
      found.clear(); // a file cannot hold further components
    if (found.empty()) {
      if (!last) {
        // Keep a lexical guess for callers that only want a path to show or quote.
        for (size_t k = i; k < parts.components.size(); ++k)
          current = joinHost(current, dosNameToHost(parts.components[k]));
        hostPath = current;
        return kPathNotFound;
      }
      found = dosNameToHost(c);
    }
    // Must come before the join: current is still the directory here, and one line later it is the
    // file's own path.
    if (last && !key.empty()) rememberDirectory(key, current);
    current = joinHost(current, found);
  }
  hostPath = current.empty() ? "." : current;
  return kOk;
}

int dosErrorFromErrno(int err, const std::string& hostPath) {
  switch (err) {
  case 0:
    return kOk;
  case ENOENT:
    // With the default empty hostPath the parent is the current directory, so ENOENT then normally
    // gives kFileNotFound.
    return isDirectory(hostParent(hostPath)) ? kFileNotFound : kPathNotFound;
  case ENOTDIR:
    return kPathNotFound;
  case EACCES:
  case EPERM:
  case EISDIR:
  case EROFS:
  case EBUSY:
  case ETXTBSY:
  case EEXIST:
  case ENOTEMPTY:
  case ELOOP:
  case EXDEV:
    return kAccessError;
  case ENAMETOOLONG:
  case EINVAL:
  case EILSEQ:
    return kBadFileName;
  case ENOSPC:
  case EDQUOT:
  case EFBIG:
    return kDiskFull;
  case EMFILE:
  case ENFILE:
    return kTooManyFiles;
  case EBADF:
    return kBadFileNumber;
  default:
    // Any errno not listed above, such as EIO, ends here, so a failure is never taken for success.
    return kDeviceIoError;
  }
}

} // namespace detail
} // namespace zelk::platform
