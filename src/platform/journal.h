// The journal of a run (ZELK.JNL): its records, and carrying out a committed one. Used by the
// transaction that writes it and by the recovery that reads it (docs/transaction.md).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::platform {
class RunFs; // platform/runfs.h

namespace journal {

// One change of a committed run. An append's delta goes after base bytes; length and sum are
// the delta's size and checksum, so that a repeat can tell the run's bytes from others'.
// 'F' and 'X' carry their bytes in the journal itself; 'R' and 'A' name a temporary file that
// holds them (synced before the commit record).
struct Op {
  char kind = 0;            // 'F' new contents, 'X' append, 'D' delete; 'R' rename temp, 'A' append temp
  std::string target, temp; // host paths; temp "" for F/X
  long base = 0, length = 0;
  std::uint32_t sum = 0;
  std::string_view bytes; // F/X: the contents or the delta
  // Read from a journal: the record's directory number, plain name and place in the journal.
  std::string root, name;
  size_t recordAt = 0, recordEnd = 0;
};

std::vector<std::string> splitTabs(std::string_view line);
// The reason of an errno for a report ("" for 0).
std::string reasonText(int err);
std::uint32_t checksum(std::string_view bytes, std::uint32_t sum = 0);
// A record: the fields and their checksum, tab-separated, one line.
std::string record(const std::vector<std::string>& fields);
// The journal's identity: the real path of the directory that holds it (a copied tree's
// journal names the tree it was written in).
std::string identity(const std::string& journalHost);

// The directories a journal's records name their files in, numbered as they first appear
// ("P k dir"); a record then names a file by number and plain name.
class Roots {
public:
  // The number of hostDir's real path; line gets the P record when it is new ("" otherwise).
  std::string indexOf(const std::string& hostDir, std::string& line);

private:
  std::map<std::string, std::string> index_; // as given -> number
  int next_ = 0;
};

// Carries out committed operations, then syncs every file and directory they touched; every
// step can be repeated. Returns the errno of the first failure, naming its file in failedPath;
// notes gets each append that went after bytes another program added.
int applyOps(const std::vector<Op>& ops, RunFs& fs, std::string& failedPath, std::vector<std::string>& notes);

// The size of each read when a file's bytes are copied or summed.
inline constexpr size_t kCopyChunk = 64 * 1024;

// Files are synced this many at a time, from up to 8 threads: the file system then commits
// them in a few journal transactions rather than one each.
inline constexpr size_t kSyncBatch = 64;

// Syncs every path (files, then directories) together in batches: 0 or the first errno, naming it.
int syncPaths(RunFs& fs, const std::vector<std::string>& files, const std::vector<std::string>& dirs,
              std::string& failedPath);
// From this many files and directories on, the commit syncs their file systems instead.
inline constexpr size_t kSyncWholeFrom = 16;
// syncPaths, or for many of them the file systems they are on, each at once.
int syncTouched(RunFs& fs, const std::vector<std::string>& files, const std::vector<std::string>& dirs,
                std::string& failedPath);
// A descriptor for syncing path (a directory's entries when directory); "" is the current one.
int openForSync(const std::string& path, bool directory);

} // namespace journal
} // namespace zelk::platform
