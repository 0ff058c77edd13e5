// Internal helpers of the file services: DOS path translation, name conversion and errno
// mapping. Only the platform's own files include this; everyone else uses files.h.
#pragma once
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace zelk::platform::detail {

// A DOS path taken apart: the host directory it starts from and its components (Shift-JIS,
// "." dropped, ".." applied where it can be).
struct DosPathParts {
  std::string base;                    // "" = current directory, "/" or a drive's directory
  std::vector<std::string> components; // Shift-JIS names
};

// Checks and splits a DOS path. allowWildLast lets the last component hold "*" and "?".
// 64 for a bad name (control bytes, stray ":", wildcards elsewhere), 76 for an unmapped drive.
int splitDosPath(std::string_view dosPath, bool allowWildLast, DosPathParts& parts);

// Splits a DOS path at its last separator (or drive colon): dir keeps the separator.
void splitLastComponent(std::string_view dosPath, std::string& dir, std::string& name);

// Resolves a DOS path. The last component, when missing, is appended as spelled; a missing
// directory before it gives 76 (hostPath is then still the best lexical guess).
int resolve(std::string_view dosPath, bool allowWildLast, std::string& hostPath);

// Looks a Shift-JIS name up in a host directory: exact spelling first, then a listing
// compared without regard to ASCII case (the byte-wise smallest host name wins among
// case variants). Empty when nothing matches. The listing comes from the name cache in use,
// when there is one.
std::string lookupName(const std::string& hostDir, std::string_view sjisName);

// ---- The name cache in use (namecache.cpp) ----
// lookupName's search after a missed exact spelling (exact: sjisName as a host name) through
// the cache in use; false when none is.
// dirStat, when given, is a stat of hostDir just taken.
bool lookupCached(const std::string& hostDir, std::string_view sjisName, const std::string& exact,
                  std::string& found, const struct stat* dirStat = nullptr);
// The names in hostDir that are not plain (lower case, not 8.3: every dot name among them) as
// the cache in use knows them, listing the directory when it must; false without a cache.
bool cachedOddNames(const std::string& hostDir, std::vector<std::string>& names);
// The host directories that DOS directories resolved to, so that a path in one costs no walk
// from the root. key names the DOS directory as resolve spells it; dev and ino tell whether
// the host directory is still the one that was found. All are no-ops without a cache in use.
struct MappedDirectory {
  std::string host;
  dev_t dev = 0;
  ino_t ino = 0;
};
bool directoryMapInUse();
const MappedDirectory* mappedDirectory(const std::string& key);
void mapDirectory(const std::string& key, const std::string& hostDir, const struct stat& st);
void unmapDirectory(const std::string& key);
// The file services report each change they made to a directory's entries, once it has
// succeeded, so that the cache's map follows it without listing the directory again. A change
// that is not reported is still seen (the directory's time stamps move), at the cost of a
// listing.
void noteCreated(const std::string& hostPath); // file or directory, also a temporary
void noteRemoved(const std::string& hostPath);
void noteRenamed(const std::string& fromHost, const std::string& toHost);

std::string joinHost(const std::string& dir, const std::string& name);
// The directory part of a host path ("" for a bare name).
std::string hostParent(const std::string& hostPath);
// The last component of a host path (the whole of a bare name).
std::string hostName(const std::string& hostPath);

// Shift-JIS name -> host bytes (UTF-8; unconvertible bytes kept as they are) and back (a host
// name that is not valid UTF-8 is taken as raw Shift-JIS bytes).
std::string dosNameToHost(std::string_view sjisName);
std::string hostNameToDos(std::string_view hostName);

// Shift-JIS aware ASCII upper-casing (trail bytes are left alone).
std::string foldCase(std::string_view sjis);
bool hasWildcard(std::string_view sjis);

// errno -> DOS error number. For ENOENT the host path decides between 53 (its directory
// exists) and 76.
int dosErrorFromErrno(int err, const std::string& hostPath = std::string());

} // namespace zelk::platform::detail
