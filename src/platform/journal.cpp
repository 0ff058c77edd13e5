// The journal's records and recovery: what a run wrote is carried out only when every record is
// whole, of this tree, and names this net's own files (docs/transaction.md).
#include "platform/journal.h"

#include "platform/dospath.h"
#include "platform/files.h"
#include "platform/runfs.h"
#include "platform/txn.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {
namespace journal {
namespace {

// CRC-32 (the polynomial of zip and PNG), eight bytes a step: a commit sums every byte it writes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables kCrcTables = [] {
  CrcTables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::uint32_t i = 0; i < 256; ++i)
    for (size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}();

std::string hex8(std::uint32_t v) {
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", v);
  return buf;
}

} // namespace

std::vector<std::string> splitTabs(std::string_view line) {
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    const size_t tab = line.find('\t', from);
    parts.emplace_back(
        line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
    if (tab == std::string_view::npos) return parts;
    from = tab + 1;
  }
}

std::string reasonText(int err) { return err == 0 ? std::string() : std::string(std::strerror(err)); }

int openForSync(const std::string& path, bool directory) {
  return ::open(path.empty() ? "." : path.c_str(),
                (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
}

namespace {

// Where an append's delta is read from: a temporary of the run's, or bytes of the journal.
struct Source {
  int fd = -1;
  std::string_view bytes;
  // Up to n bytes at offset: how many (0 at the end), or -1 with errno.
  ssize_t read(char* buf, size_t n, off_t offset) const {
    if (fd >= 0) return ::pread(fd, buf, n, offset);
    if (offset >= static_cast<off_t>(bytes.size())) return 0;
    return static_cast<ssize_t>(bytes.copy(buf, n, static_cast<size_t>(offset)));
  }
};

// The checksum of n bytes of in at offset, or false when they cannot all be read.
bool sumAt(const Source& in, off_t offset, long n, std::uint32_t& sum) {
  std::string buf(kCopyChunk, '\0');
  sum = 0;
  for (long done = 0; done < n;) {
    const size_t want = static_cast<size_t>(std::min<long>(n - done, static_cast<long>(buf.size())));
    const ssize_t r = in.read(buf.data(), want, offset + done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    sum = checksum(std::string_view(buf.data(), static_cast<size_t>(r)), sum);
    done += r;
  }
  return true;
}

bool bytesAre(int fd, off_t offset, long n, std::uint32_t want) {
  std::uint32_t got = 0;
  return offset >= 0 && sumAt(Source{fd, {}}, offset, n, got) && got == want;
}

// Where the delta of op goes in out (whose size is now), or -1 when it is there already. A
// part of it that a power loss kept is completed; bytes another program added are kept.
off_t appendAt(const Op& op, const Source& in, int out, off_t now, off_t& skip, bool& others) {
  skip = 0;
  others = false;
  if (now >= op.base + op.length && bytesAre(out, op.base, op.length, op.sum)) return -1;
  if (now >= op.length && now != op.base && bytesAre(out, now - op.length, op.length, op.sum)) return -1;
  if (now > op.base && now < op.base + op.length) {
    std::uint32_t kept = 0, head = 0;
    if (sumAt(Source{out, {}}, op.base, now - op.base, kept) && sumAt(in, 0, now - op.base, head) &&
        kept == head) {
      skip = now - op.base;
      return now;
    }
  }
  others = now > op.base;
  return now;
}

// Appends op's delta; 0 or the errno.
int appendOne(const Op& op, RunFs& fs, std::vector<std::string>& notes, bool& done) {
  done = false;
  Source in{-1, op.bytes};
  if (!op.temp.empty()) {
    in.fd = ::open(op.temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0) return errno == ENOENT ? 0 : errno; // gone: appended and cleaned up before
  }
  const int out = ::open(op.target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  int err = 0;
  struct stat st;
  off_t at = -1, skip = 0;
  bool others = false;
  if (out < 0 || ::fstat(out, &st) != 0)
    err = errno;
  else
    at = appendAt(op, in, out, st.st_size, skip, others);
  if (op.temp.empty() && err == 0 && at >= 0) { // the delta is in memory: one write
    err = fs.pwrite(out, op.bytes.substr(static_cast<size_t>(skip)), at);
    if (err == 0) at += static_cast<off_t>(op.bytes.size()) - skip;
  }
  std::string buf(op.temp.empty() ? 0 : kCopyChunk, '\0');
  for (off_t from = skip; !op.temp.empty() && err == 0 && at >= 0;) {
    ssize_t r = in.read(buf.data(), buf.size(), from);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) err = errno;
    if (r <= 0) break;
    if ((err = fs.pwrite(out, std::string_view(buf.data(), static_cast<size_t>(r)), at)) == 0) {
      at += r;
      from += r;
    }
  }
  if (in.fd >= 0) ::close(in.fd);
  // Written anywhere but at the old end, the delta goes as soon as it is down.
  const bool moved = at >= 0 && at - (op.length - skip) != op.base;
  if (err == 0 && moved) err = fs.fsync(out);
  if (err == 0 && moved && !op.temp.empty()) ::unlink(op.temp.c_str());
  if (out >= 0) ::close(out);
  if (err == 0 && others) notes.push_back(op.target);
  done = err == 0;
  return err;
}

// Gives op.target the contents op.bytes: a file that is there is replaced through a temporary
// beside it, so that a reader sees the old contents or the new; a new one is written where it
// is to be. Not synced: the journal holds the bytes until the files are.
int writeContents(const Op& op, RunFs& fs) {
  struct stat st;
  const bool there = ::lstat(op.target.c_str(), &st) == 0;
  int fd = -1;
  if (!there) {
    const int e = fs.open(op.target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666, fd);
    if (e == 0) {
      detail::noteCreated(op.target);
      const int w = fs.pwrite(fd, op.bytes, 0);
      return ::close(fd) != 0 && w == 0 ? errno : w;
    }
    if (e != EEXIST) return e;
  }
  const std::string temp = detail::tempPrefix(op.target) + "c";
  ::unlink(temp.c_str()); // a repeat's own, left by a failure
  if (int e = fs.open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666, fd)) return e;
  if (there && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 07777); // the file's own mode
  int err = fs.pwrite(fd, op.bytes, 0);
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) err = fs.rename(temp, op.target);
  if (err != 0) {
    ::unlink(temp.c_str());
    return err;
  }
  detail::noteCreated(temp);
  detail::noteRenamed(temp, op.target);
  return 0;
}

} // namespace

std::uint32_t checksum(std::string_view bytes, std::uint32_t sum) {
  std::uint32_t c = ~sum;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  const auto& t = kCrcTables;
  for (; n >= 8; p += 8, n -= 8) {
    const std::uint32_t lo = c ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                  std::uint32_t(p[3]) << 24);
    c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
        t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; n > 0; ++p, --n) c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
  return ~c;
}

std::string record(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& f : fields) line += (line.empty() ? "" : "\t") + f;
  return line + "\t" + hex8(checksum(line)) + "\n";
}

std::string identity(const std::string& journalHost) {
  const std::string dir = detail::hostParent(journalHost);
  char real[PATH_MAX];
  return ::realpath(dir.empty() ? "." : dir.c_str(), real) ? std::string(real) : dir;
}

std::string Roots::indexOf(const std::string& hostDir, std::string& line) {
  line.clear();
  auto [it, added] = index_.try_emplace(hostDir);
  if (!added) return it->second;
  char real[PATH_MAX];
  const std::string dir =
      ::realpath(hostDir.empty() ? "." : hostDir.c_str(), real) ? std::string(real) : hostDir;
  it->second = std::to_string(next_++);
  line = record({"P", it->second, dir});
  return it->second;
}

int syncPaths(RunFs& fs, const std::vector<std::string>& files, const std::vector<std::string>& dirs,
              std::string& failedPath) {
  const size_t total = files.size() + dirs.size();
  for (size_t from = 0; from < total; from += kSyncBatch) {
    std::vector<int> fds, errs;
    std::vector<const std::string*> names;
    int err = 0;
    for (size_t i = from; i < std::min(total, from + kSyncBatch); ++i) {
      const bool directory = i >= files.size();
      const std::string& path = directory ? dirs[i - files.size()] : files[i];
      const int fd = openForSync(path, directory);
      if (fd < 0) {
        err = errno;
        failedPath = path;
        break;
      }
      fds.push_back(fd);
      names.push_back(&path);
    }
    if (err == 0) fs.syncAll(fds, errs);
    for (size_t i = 0; i < errs.size() && err == 0; ++i)
      if (errs[i] != 0) {
        err = errs[i];
        failedPath = *names[i];
      }
    for (int fd : fds) ::close(fd);
    if (err != 0) return err;
  }
  return 0;
}

int syncTouched(RunFs& fs, const std::vector<std::string>& files, const std::vector<std::string>& dirs,
                std::string& failedPath) {
  if (files.size() + dirs.size() < kSyncWholeFrom) return syncPaths(fs, files, dirs, failedPath);
  // Many files written since their last sync: the file system writes them out best when asked
  // for all of them at once (one sync of each file system the directories are on; ext4 then
  // writes them in one pass and commits once, where a sync each waits on each).
  std::map<dev_t, std::string> systems;
  for (const std::string& d : dirs) {
    struct stat st;
    if (::stat(d.empty() ? "." : d.c_str(), &st) != 0) {
      failedPath = d;
      return errno;
    }
    systems.emplace(st.st_dev, d);
  }
  for (const auto& [dev, dir] : systems) {
    failedPath = dir;
    const int fd = openForSync(dir, true);
    if (fd < 0) return errno;
    const int err = fs.syncFileSystem(fd);
    ::close(fd);
    if (err == ENOSYS) return syncPaths(fs, files, dirs, failedPath);
    if (err != 0) return err;
  }
  failedPath.clear();
  return 0;
}

int applyOps(const std::vector<Op>& ops, RunFs& fs, std::string& failedPath,
             std::vector<std::string>& notes) {
  std::set<std::string> dirs, written;
  for (const Op& op : ops) {
    failedPath = op.target;
    struct stat st;
    if (op.kind == 'R') {
      if (::lstat(op.temp.c_str(), &st) != 0) continue; // renamed before
      if (int e = fs.rename(op.temp, op.target)) return e;
      detail::noteRenamed(op.temp, op.target);
    } else if (op.kind == 'F') {
      if (int e = writeContents(op, fs)) return e;
      written.insert(op.target);
    } else if (op.kind == 'D') {
      if (int e = fs.unlink(op.target)) return e;
      detail::noteRemoved(op.target);
    } else if (op.kind == 'A' || op.kind == 'X') {
      bool done = false;
      if (int e = appendOne(op, fs, notes, done)) return e;
      if (done) written.insert(op.target);
    }
    dirs.insert(detail::hostParent(op.target));
  }
  // Everything is on disk before the journal goes: the files written and the directories are
  // synced together, so that the file system commits them at once.
  const std::vector<std::string> files(written.begin(), written.end()), folders(dirs.begin(), dirs.end());
  if (int e = syncTouched(fs, files, folders, failedPath)) return e;
  for (const Op& op : ops)
    if ((op.kind == 'A' || op.kind == 'X') && !op.temp.empty()) ::unlink(op.temp.c_str());
  failedPath.clear();
  return 0;
}

} // namespace journal

namespace {

using journal::Op;

bool plainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string realDir(const std::string& dir) {
  char real[PATH_MAX];
  return ::realpath(dir.empty() ? "." : dir.c_str(), real) ? std::string(real) : std::string();
}

// A journal read and checked: its records, or why it is not carried out.
struct Parsed {
  std::vector<std::string> temps;
  std::vector<Op> ops;
  bool committed = false;
  bool done = false; // a K record after the commit record: carried out and on disk already
  std::string refusal;
};

// Checks a file a record names: a plain name in a known directory, not a link that leads out
// of the net's directories. The host path, or "" with why in refusal.
std::string checkedPath(const std::map<std::string, std::string>& roots, const std::set<std::string>& allowed,
                        const std::string& root, const std::string& name, std::string& refusal) {
  auto it = roots.find(root);
  if (it == roots.end() || !plainName(name)) {
    refusal = "a record names a file outside the net's directories: " + name;
    return {};
  }
  const std::string path = it->second + "/" + name;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real) || !allowed.count(detail::hostParent(real))) {
      refusal = "a record names a link that leads outside the net's directories: " + path;
      return {};
    }
  }
  return path;
}

bool isTempOf(const std::string& temp, const std::string& target) {
  return detail::isTempOf(detail::hostName(temp), detail::hostName(target));
}

// One record (its checksum checked already) into p; false with p.refusal set when it is refused.
bool takeRecord(const std::vector<std::string>& f, std::map<std::string, std::string>& roots,
                const std::set<std::string>& allowed, Parsed& p) {
  const std::string& k = f[0];
  if (k == "P" && f.size() == 3) {
    const std::string real = realDir(f[2]);
    if (real.empty() || !allowed.count(real) || roots.count(f[1])) {
      p.refusal = "the journal names a directory that is not one of the net's: " + f[2];
      return false;
    }
    roots[f[1]] = real;
    return true;
  }
  if (k == "T" && f.size() == 3) {
    const std::string temp = checkedPath(roots, allowed, f[1], f[2], p.refusal);
    if (temp.empty() || detail::tempOwner(f[2]) <= 0) {
      if (p.refusal.empty()) p.refusal = "a record names a file that is no temporary of zelk's: " + temp;
      return false;
    }
    p.temps.push_back(temp);
    return true;
  }
  if (k == "C" && f.size() == 2) {
    p.committed = f[1] == std::to_string(p.ops.size());
    return true;
  }
  Op op;
  op.kind = k.size() == 1 ? k[0] : 0;
  const size_t want = op.kind == 'R'   ? 4
                      : op.kind == 'D' ? 3
                      : op.kind == 'A' ? 7
                      : op.kind == 'F' ? 5
                      : op.kind == 'X' ? 6
                                       : 0;
  if (want == 0 || f.size() != want) {
    p.refusal = "a record of an unknown kind: " + k;
    return false;
  }
  op.target = checkedPath(roots, allowed, f[1], f[2], p.refusal);
  if (op.target.empty()) return false;
  op.root = f[1];
  op.name = f[2];
  if (op.kind == 'R' || op.kind == 'A') {
    op.temp = checkedPath(roots, allowed, f[1], f[3], p.refusal);
    struct stat st;
    if (op.temp.empty() || !isTempOf(op.temp, op.target) ||
        (::lstat(op.temp.c_str(), &st) == 0 && !S_ISREG(st.st_mode))) {
      if (p.refusal.empty()) p.refusal = "a record names a file that is no temporary of zelk's: " + op.temp;
      return false;
    }
  }
  if (op.kind == 'A' || op.kind == 'X' || op.kind == 'F') {
    // A: base length sum after the temporary; X: after the target; F: length sum.
    const size_t at = op.kind == 'A' ? 4 : 3;
    char* end = nullptr;
    if (op.kind != 'F') op.base = std::strtol(f[at].c_str(), &end, 10);
    op.length = std::strtol(f[want - 2].c_str(), &end, 10);
    op.sum = static_cast<std::uint32_t>(std::strtoul(f[want - 1].c_str(), &end, 10));
    // (Past LONG_MAX together, the sums of where it ends would overflow.)
    if (op.base < 0 || op.length < 0 || op.base > LONG_MAX - op.length) {
      p.refusal = "an append record out of range: " + op.target;
      return false;
    }
  }
  p.ops.push_back(op);
  return true;
}

Parsed parseJournal(std::string_view text, const std::string& journalHost,
                    const std::set<std::string>& allowed) {
  Parsed p;
  std::map<std::string, std::string> roots;
  size_t from = 0, ops = 0;
  bool closed = false; // the commit record was read
  for (int n = 1; from < text.size(); ++n) {
    const size_t nl = text.find('\n', from);
    if (nl == std::string::npos) break; // a torn last record: nothing was done on it
    const std::string line(text.substr(from, nl - from));
    from = nl + 1;
    const size_t tab = line.rfind('\t');
    std::vector<std::string> f = journal::splitTabs(line.substr(0, tab == std::string::npos ? 0 : tab));
    if (tab == std::string::npos ||
        line.substr(tab + 1) != journal::hex8(journal::checksum(line.substr(0, tab)))) {
      p.refusal = "record " + std::to_string(n) + " is damaged";
      return p;
    }
    if (n == 1 && (f[0] != "N" || f.size() != 2 || f[1] != journal::identity(journalHost))) {
      p.refusal = "the journal was written for another tree: " + (f.size() > 1 ? f[1] : line);
      return p;
    }
    // zelk writes nothing after its commit record but the K record that says the run is on disk:
    // anything else that follows is no run's (carried out, a record whose bytes are missing
    // would empty its file).
    if (closed && !p.done && p.committed && f[0] == "K" && f.size() == 2 &&
        f[1] == std::to_string(p.ops.size())) {
      p.done = true;
      continue;
    }
    if (closed) {
      p.refusal = "record " + std::to_string(n) + " comes after the commit record";
      return p;
    }
    closed = n > 1 && f[0] == "C";
    if (n > 1 && !takeRecord(f, roots, allowed, p)) return p;
    if (n > 1 && !p.ops.empty() && p.ops.size() > ops) {
      p.ops.back().recordAt = from - line.size() - 1;
      p.ops.back().recordEnd = from;
    }
    ops = p.ops.size();
    if (n > 1 && (f[0] == "F" || f[0] == "X")) {
      // The bytes follow their record; a journal that ends before them is a torn one.
      Op& op = p.ops.back();
      if (static_cast<size_t>(op.length) > text.size() - from) break;
      op.bytes = text.substr(from, static_cast<size_t>(op.length));
      from += static_cast<size_t>(op.length);
      if (journal::checksum(op.bytes) != op.sum) {
        p.refusal = "the bytes of record " + std::to_string(n) + " are damaged";
        return p;
      }
    }
  }
  // Renames happen only after the commit record is on disk: a temporary gone without it means
  // the record was lost, and undoing the rest would leave a mix.
  if (!p.committed)
    for (const Op& op : p.ops) {
      struct stat st;
      if (op.kind == 'R' && ::lstat(op.temp.c_str(), &st) != 0)
        p.refusal = "the commit record is missing, but the run was under way: " + op.target;
    }
  return p;
}

// Appends whose file no longer ends where the run left it (the user added text since, the
// terminal program emptied it) go at its present end; the journal is rewritten to say so before
// any of them is made, so that a repeat finds them there and does not append them again.
int rebaseAppends(const std::string& journal, const std::string& text, std::vector<Op>& ops, RunFs& fs,
                  std::string& report, std::vector<std::string>& notes) {
  std::string rebased;
  size_t copied = 0;
  for (Op& op : ops) {
    if (op.kind != 'X') continue;
    const int out = ::open(op.target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st;
    const off_t now = out >= 0 && ::fstat(out, &st) == 0 ? st.st_size : 0;
    off_t skip = 0;
    bool others = false;
    const off_t at =
        out >= 0 ? journal::appendAt(op, journal::Source{-1, op.bytes}, out, now, skip, others) : 0;
    if (out >= 0) ::close(out);
    if (at < 0 || skip > 0 || at == op.base) continue; // there, begun there, or still to go there
    if (others) notes.push_back(op.target);
    op.base = at;
    rebased.append(text, copied, op.recordAt - copied);
    rebased += journal::record(
        {"X", op.root, op.name, std::to_string(op.base), std::to_string(op.length), std::to_string(op.sum)});
    copied = op.recordEnd;
  }
  if (copied == 0) return kOk;
  rebased.append(text, copied);
  const std::string temp = detail::tempPrefix(journal) + "j";
  int fd = -1;
  ::unlink(temp.c_str());
  int err = fs.open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600, fd);
  if (err == 0) {
    err = fs.write(fd, rebased);
    if (err == 0) err = fs.fsync(fd);
    ::close(fd);
  }
  if (err == 0) err = fs.rename(temp, journal);
  std::string where;
  if (err == 0) err = journal::syncPaths(fs, {}, {detail::hostParent(journal)}, where);
  if (err == 0) return kOk;
  ::unlink(temp.c_str());
  report = journal + ": " + journal::reasonText(err);
  return detail::dosErrorFromErrno(err, journal);
}

int readAll(const std::string& path, std::string& text, std::string& report) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? -1 : detail::dosErrorFromErrno(errno, path);
  char buf[4096];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) { // not the end: a committed run must not be taken for a torn one
      const int err = errno;
      ::close(fd);
      report = path + ": " + journal::reasonText(err);
      return detail::dosErrorFromErrno(err, path);
    }
    if (r == 0) break;
    text.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  return kOk;
}

} // namespace

int recoverJournal(std::string_view dosDir, std::string& report, const std::vector<std::string>& netDirs) {
  report.clear();
  std::string journal;
  if (int err = resolvePath(std::string(dosDir) + std::string(kJournalName), journal); err != kOk)
    return err == kPathNotFound ? kOk : err; // no directory, no journal
  std::string text;
  if (int err = readAll(journal, text, report); err != kOk) return err < 0 ? kOk : err;
  std::set<std::string> allowed = {journal::identity(journal)};
  for (const std::string& d : netDirs) {
    std::string host;
    if (d.empty())
      allowed.insert(realDir(""));
    else if (resolvePath(d, host) == kOk && !realDir(host).empty())
      allowed.insert(realDir(host));
  }
  const Parsed p = parseJournal(text, journal, allowed);
  if (!p.refusal.empty()) {
    report = journal + ": " + p.refusal + " (left as it is; nothing was changed)";
    return kAccessError;
  }
  std::vector<std::string> notes;
  RunFs fs; // no fault plan: a recovery is never the run under test
  std::vector<Op> ops = p.ops;
  if (p.done) { // the run finished; a power loss kept its journal
    if (::unlink(journal.c_str()) != 0 && errno != ENOENT) return detail::dosErrorFromErrno(errno, journal);
    return kOk;
  }
  if (p.committed)
    if (int err = rebaseAppends(journal, text, ops, fs, report, notes); err != kOk) return err;
  if (p.committed) {
    std::string where;
    if (int err = journal::applyOps(ops, fs, where, notes)) {
      report = where + ": " + journal::reasonText(err);
      return detail::dosErrorFromErrno(err, where);
    }
  }
  for (const std::string& t : p.temps) ::unlink(t.c_str());
  if (p.committed) { // a new file's temporary of a carrying out that was cut short is listed nowhere
    std::set<std::string> dirs;
    for (const Op& op : p.ops)
      if (op.kind == 'F') dirs.insert(detail::hostParent(op.target));
    std::vector<std::string> gone;
    for (const std::string& d : dirs) (void)detail::removeDeadTemps(d, gone); // else the next open's
  }
  if (!p.committed) // an unfinished commit record's temporaries were checked as this net's own
    for (const Op& op : p.ops)
      if (!op.temp.empty()) ::unlink(op.temp.c_str());
  if (::unlink(journal.c_str()) != 0 && errno != ENOENT) return detail::dosErrorFromErrno(errno, journal);
  std::string unused;
  journal::syncPaths(fs, {}, {detail::hostParent(journal)}, unused);
  report = p.committed ? "committed" : "rolled back";
  for (const std::string& n : notes) report += "\n" + n + ": appended after text added since";
  return kOk;
}

} // namespace zelk::platform
