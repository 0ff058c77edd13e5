// Preloaded into a zelk under test: writes every change the process makes to files below
// ZELK_TRACE_ROOT, and every sync, to the trace ZELK_TRACE, one tab-separated line each, in
// the order the kernel saw them. crashstates.py replays the trace as a power loss leaves it.
// Paths are absolute and plain (no "." or ".." parts, no doubled "/").
//
//   O fd flags existed path    an open, openat or mkstemp (existed: the name was there before)
//   W fd offset hex [d]        bytes written at offset (write, pwrite, writev, pwritev,
//                              copy_file_range, sendfile); d: on disk when it returned
//   T fd size | X path size    ftruncate | truncate
//   F fd mode offset length    fallocate (posix_fallocate: mode 0)
//   B id fd | B id *           a sync begun: of a file's data or a directory's entries, or (*)
//                              of every file and directory (syncfs, sync)
//   S id                       that sync returned 0: what the file or directory held at its B
//                              is on disk (not what was written while it ran)
//   C fd                       close
//   R from to | E from to      rename, renameat, renameat2 | renameat2 with RENAME_EXCHANGE
//   L from to                  link, linkat
//   U path | M path | D path   unlink | mkdir | rmdir (and their *at forms, remove)
//
// sync_file_range makes nothing durable and is not recorded. Writes through a mapping are not
// seen: the replay then misses the traced tree, and says so. A B and its S are written under
// the trace's lock but the sync runs outside it, so syncs from several threads overlap as they
// do untraced, and a write made while one runs is not taken for synced by it.
//
// With ZELK_TRACE_KILL_AT=N the process is killed just after its N-th traced operation: a kill
// sweep at the libc boundary, for writes no fault plan counts.
//
// With ZELK_TRACE_MUTANT=CLASS a class of syncs is left out (the call returns 0, nothing is
// synced, nothing is recorded), so that a test can show it catches a commit that lacks them:
//   journal        every sync of the journal or of a directory that holds it
//   before-commit  every other sync begun before the commit point (the return of the first sync
//                  of the journal after a write to it)
//   after-commit   every other sync begun after the commit point, until the journal is next
//                  changed (written, cut, renamed or removed)
// A sync of every file (syncfs, sync) counts as an "other" one.
#include "platform/txn.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

enum class Mutant { None, Journal, BeforeCommit, AfterCommit };
// Where the process stands against its commit point: before it (Written once the journal was
// written), in the commit's own sync, or after it until the journal changes again.
enum class Phase { Before, Written, Committing, After };

struct Fd {
  std::string path;
  int flags = 0;
  bool journal = false;
};

struct Tracer {
  std::mutex lock;
  int out = -1;
  std::string root;
  long killAt = 0, done = 0;
  unsigned long syncs = 0;           // the last sync id given
  std::unordered_map<int, Fd> fds;   // traced descriptors
  std::set<std::string> journalDirs; // directories a journal was seen in
  Mutant mutant = Mutant::None;
  Phase phase = Phase::Before;
  unsigned long commitSync = 0; // the id of the commit's sync while it runs
};

Tracer& tracer() {
  static Tracer t;
  return t;
}

template <class F> F real(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

using WriteFn = ssize_t (*)(int, const void*, size_t);
using OpenFn = int (*)(const char*, int, ...);

// Under the lock.
void emit(const std::string& line) {
  static WriteFn w = real<WriteFn>("write");
  Tracer& t = tracer();
  if (t.killAt > 0 && ++t.done == t.killAt) ::kill(::getpid(), SIGKILL);
  std::string text = line + "\n";
  for (size_t done = 0; done < text.size();) {
    ssize_t n = w(t.out, text.data() + done, text.size() - done);
    if (n <= 0) std::abort(); // a trace with a hole would prove nothing
    done += static_cast<size_t>(n);
  }
}

Mutant mutantNamed(const char* name) {
  if (!name || !*name) return Mutant::None;
  if (std::strcmp(name, "journal") == 0) return Mutant::Journal;
  if (std::strcmp(name, "before-commit") == 0) return Mutant::BeforeCommit;
  if (std::strcmp(name, "after-commit") == 0) return Mutant::AfterCommit;
  std::fprintf(stderr, "fstrace: no mutant %s\n", name);
  std::abort(); // a misspelt mutant would pass for one that finds nothing
}

std::string plain(const std::string& path);

// Starts the trace at the first call (the environment is there by then).
bool active() {
  static std::once_flag once;
  Tracer& t = tracer();
  std::call_once(once, [&t] {
    const char* file = std::getenv("ZELK_TRACE");
    const char* root = std::getenv("ZELK_TRACE_ROOT");
    if (file && root && *root) {
      static OpenFn o = real<OpenFn>("open");
      t.root = plain(root);
      if (const char* at = std::getenv("ZELK_TRACE_KILL_AT")) t.killAt = std::atol(at);
      t.mutant = mutantNamed(std::getenv("ZELK_TRACE_MUTANT"));
      if (t.root.back() != '/') t.root += '/';
      t.out = o(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
  });
  return t.out >= 0;
}

// "/a//b/./c/../d" -> "/a/b/d", lexically.
std::string plain(const std::string& path) {
  std::vector<std::string> parts;
  for (size_t from = 0; from <= path.size();) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(from, slash - from);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    from = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

// The path a directory descriptor stands for (AT_FDCWD: the working directory).
std::string dirPath(int dirfd) {
  char buf[4096];
  if (dirfd == AT_FDCWD) return getcwd(buf, sizeof buf) ? buf : ".";
  const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
  const ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : ".";
}

std::string absolute(int dirfd, const char* path) {
  return plain(path[0] == '/' ? std::string(path) : dirPath(dirfd) + "/" + path);
}
std::string absolute(const char* path) { return absolute(AT_FDCWD, path); }

// The root itself (a sync of it) and everything below it.
bool below(const std::string& path) {
  const std::string& root = tracer().root;
  return path.compare(0, root.size(), root) == 0 || path == root.substr(0, root.size() - 1);
}

std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

bool isJournal(const std::string& path) {
  return path.size() > zelk::platform::kJournalName.size() &&
         path.compare(path.size() - zelk::platform::kJournalName.size(), std::string::npos,
                      zelk::platform::kJournalName) == 0 &&
         path[path.size() - zelk::platform::kJournalName.size() - 1] == '/';
}

// A call the trace cannot show faithfully: better no trace than one that proves nothing.
[[noreturn]] void unmodelled(const char* what) {
  std::fprintf(stderr, "fstrace: %s is not traced\n", what);
  std::abort();
}

std::string hex(const void* data, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s(n * 2, '0');
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < n; ++i) {
    s[2 * i] = digits[p[i] >> 4];
    s[2 * i + 1] = digits[p[i] & 15];
  }
  return s;
}

bool traced(int fd) { return tracer().fds.count(fd) != 0; }
bool writesThrough(int fd) { return tracer().fds[fd].flags & (O_SYNC | O_DSYNC); }

// A change to the journal: the first one after the commit point ends it; a write before it
// makes the next sync of the journal the commit's.
void journalChanged(bool write) {
  Tracer& t = tracer();
  if (t.phase == Phase::After) t.phase = Phase::Before;
  if (write && t.phase == Phase::Before) t.phase = Phase::Written;
}

void noteName(int fd, const std::string& path) {
  Tracer& t = tracer();
  Fd& f = t.fds[fd];
  f.path = path;
  f.journal = isJournal(path);
  if (f.journal) t.journalDirs.insert(parentOf(path));
}

// Under the lock, after the call.
int traceOpen(int fd, const std::string& p, int flags, bool existed) {
  if (fd < 0) return fd;
  Tracer& t = tracer();
  t.fds.erase(fd);
  if (below(p)) {
    noteName(fd, p);
    t.fds[fd].flags = flags;
    if (t.fds[fd].journal && (flags & O_TRUNC)) journalChanged(false);
    emit("O\t" + std::to_string(fd) + "\t" + std::to_string(flags) + "\t" + (existed ? "1" : "0") + "\t" + p);
  }
  return fd;
}

bool exists(int dirfd, const char* path) {
  struct stat st;
  return fstatat(dirfd, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// open(path) is openat(AT_FDCWD, path).
int openWith(int dirfd, const char* path, int flags, mode_t mode) {
  static auto f = real<int (*)(int, const char*, int, ...)>("openat");
  if (!active()) return f(dirfd, path, flags, mode);
  std::lock_guard<std::mutex> g(tracer().lock);
  const std::string p = absolute(dirfd, path);
  if ((flags & O_TMPFILE) == O_TMPFILE && below(p)) unmodelled("a nameless file (O_TMPFILE)");
  const bool existed = exists(dirfd, path);
  return traceOpen(f(dirfd, path, flags, mode), p, flags, existed);
}

int tempWith(int fd, const char* tmpl, int flags) {
  return traceOpen(fd, absolute(tmpl), O_RDWR | O_CREAT | O_EXCL | flags, false);
}

// A name given or taken from the journal.
void pathChanged(const std::string& path) {
  if (isJournal(path)) journalChanged(false);
}

// Descriptors keep their file under its new name (a renamed directory: those below it too).
void renamed(const std::string& from, const std::string& to) {
  for (auto& [fd, f] : tracer().fds)
    if (f.path == from || f.path.compare(0, from.size() + 1, from + "/") == 0)
      noteName(fd, to + f.path.substr(from.size()));
  pathChanged(from);
  pathChanged(to);
}

// A call that changes directory entries (a, b: its paths made absolute), made under the lock
// and recorded when it succeeded. The calls without a directory descriptor are those with
// AT_FDCWD.
template <class Fn, class... Args>
int entryCall(Fn f, char kind, const std::string& a, const std::string* b, Args... args) {
  if (b && below(a) != below(*b)) unmodelled("a rename or link across the traced tree's edge");
  const int r = f(args...);
  if (r != 0 || !below(a)) return r;
  std::string line = std::string(1, kind) + "\t" + a;
  if (b) line += "\t" + *b;
  emit(line);
  if (kind == 'R') {
    renamed(a, *b);
  } else if (kind == 'E') {
    const std::string swap = a + "\n"; // a name no file has
    renamed(a, swap);
    renamed(*b, a);
    renamed(swap, *b);
  } else {
    pathChanged(b ? *b : a);
  }
  return r;
}

// durable: the bytes are on disk when the call returns (O_SYNC, O_DSYNC, RWF_DSYNC; a copy in
// the kernel is not taken for one).
ssize_t traceWrite(int fd, const std::string& bytes, ssize_t n, off_t offset, bool durable) {
  if (n > 0) {
    emit("W\t" + std::to_string(fd) + "\t" + std::to_string(offset) + "\t" +
         hex(bytes.data(), static_cast<size_t>(n)) + (durable ? "\td" : ""));
    if (tracer().fds[fd].journal) journalChanged(true);
  }
  return n;
}

// Where a write without an offset goes.
off_t position(int fd) {
  if (fcntl(fd, F_GETFL) & O_APPEND) {
    struct stat st;
    if (fstat(fd, &st) == 0) return st.st_size;
  }
  return lseek(fd, 0, SEEK_CUR);
}

std::string gather(const struct iovec* iov, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes.append(static_cast<const char*>(iov[i].iov_base), iov[i].iov_len);
  return bytes;
}

// Whether a sync of fd (-1: of every file) is one the mutant leaves out. Under the lock.
bool leftOut(int fd) {
  Tracer& t = tracer();
  const auto f = fd < 0 ? t.fds.end() : t.fds.find(fd);
  const bool ofJournal = f != t.fds.end() && (f->second.journal || t.journalDirs.count(f->second.path));
  switch (t.mutant) {
  case Mutant::None:
    return false;
  case Mutant::Journal:
    return ofJournal;
  case Mutant::BeforeCommit:
    return !ofJournal &&
           (t.phase == Phase::Before || t.phase == Phase::Written || t.phase == Phase::Committing);
  case Mutant::AfterCommit:
    return !ofJournal && t.phase == Phase::After;
  }
  return false;
}

// fd: the descriptor synced; whole: every file of its file system.
int traceSync(int fd, bool whole, int (*call)(int), int arg) {
  if (!active()) return call(arg);
  Tracer& t = tracer();
  unsigned long id = 0;
  {
    std::lock_guard<std::mutex> g(t.lock);
    const bool mine = whole || traced(fd);
    if (mine && leftOut(whole ? -1 : fd)) return 0;
    if (mine) {
      id = ++t.syncs;
      emit("B\t" + std::to_string(id) + "\t" + (whole ? std::string("*") : std::to_string(fd)));
      if (!whole && t.fds[fd].journal && t.phase == Phase::Written) {
        t.phase = Phase::Committing;
        t.commitSync = id;
      }
    }
  }
  const int r = call(arg);
  if (id != 0) {
    std::lock_guard<std::mutex> g(t.lock);
    if (r == 0) emit("S\t" + std::to_string(id));
    if (t.phase == Phase::Committing && t.commitSync == id) t.phase = r == 0 ? Phase::After : Phase::Written;
  }
  return r;
}

// Whether fd lies on the traced tree's file system.
bool sameFileSystem(int fd) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat(tracer().root.c_str(), &b) == 0 && a.st_dev == b.st_dev;
}

int syncEverything(int) {
  static auto f = real<void (*)()>("sync");
  f();
  return 0;
}

bool needsMode(int flags) { return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE; }

// A copy of a traced descriptor is traced as another open of its file.
int traceDup(int from, int to) {
  Tracer& t = tracer();
  if (to < 0 || to == from) return to;
  if (traced(to)) emit("C\t" + std::to_string(to)); // dup2 closed it
  t.fds.erase(to);
  if (!traced(from)) return to;
  const Fd f = t.fds[from];
  t.fds[to] = f;
  emit("O\t" + std::to_string(to) + "\t" + std::to_string(f.flags & ~(O_TRUNC | O_CREAT | O_EXCL)) + "\t1\t" +
       f.path);
  return to;
}

} // namespace

extern "C" {

int dup(int fd) {
  static auto f = real<int (*)(int)>("dup");
  if (!active()) return f(fd);
  std::lock_guard<std::mutex> g(tracer().lock);
  return traceDup(fd, f(fd));
}

int dup2(int fd, int to) {
  static auto f = real<int (*)(int, int)>("dup2");
  if (!active()) return f(fd, to);
  std::lock_guard<std::mutex> g(tracer().lock);
  return traceDup(fd, f(fd, to));
}

// F_DUPFD copies a descriptor as dup does (Python's os.dup); every argument fcntl takes fits a
// pointer, as glibc passes it on.
int fcntl(int fd, int cmd, ...) {
  va_list ap;
  va_start(ap, cmd);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  static auto f = real<int (*)(int, int, ...)>("fcntl");
  if (!active() || (cmd != F_DUPFD && cmd != F_DUPFD_CLOEXEC)) return f(fd, cmd, arg);
  std::lock_guard<std::mutex> g(tracer().lock);
  return traceDup(fd, f(fd, cmd, arg));
}

int fcntl64(int fd, int cmd, ...) __attribute__((alias("fcntl")));

int dup3(int fd, int to, int flags) {
  static auto f = real<int (*)(int, int, int)>("dup3");
  if (!active()) return f(fd, to, flags);
  std::lock_guard<std::mutex> g(tracer().lock);
  return traceDup(fd, f(fd, to, flags));
}

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = needsMode(flags) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return openWith(AT_FDCWD, path, flags, mode);
}

// The 64-bit names are the same calls here.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = needsMode(flags) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return openWith(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...) __attribute__((alias("openat")));

int creat(const char* path, mode_t mode) { return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode); }

// glibc's mkstemp family opens its file without the open above.
int mkstemp(char* tmpl) {
  static auto f = real<int (*)(char*)>("mkstemp");
  if (!active()) return f(tmpl);
  std::lock_guard<std::mutex> g(tracer().lock);
  return tempWith(f(tmpl), tmpl, 0);
}

int mkstemps(char* tmpl, int suffix) {
  static auto f = real<int (*)(char*, int)>("mkstemps");
  if (!active()) return f(tmpl, suffix);
  std::lock_guard<std::mutex> g(tracer().lock);
  return tempWith(f(tmpl, suffix), tmpl, 0);
}

int mkostemp(char* tmpl, int flags) {
  static auto f = real<int (*)(char*, int)>("mkostemp");
  if (!active()) return f(tmpl, flags);
  std::lock_guard<std::mutex> g(tracer().lock);
  return tempWith(f(tmpl, flags), tmpl, flags);
}

ssize_t write(int fd, const void* buf, size_t n) {
  static WriteFn w = real<WriteFn>("write");
  if (!active() || fd == tracer().out) return w(fd, buf, n);
  std::lock_guard<std::mutex> g(tracer().lock);
  if (!traced(fd)) return w(fd, buf, n);
  const off_t at = position(fd);
  return traceWrite(fd, std::string(static_cast<const char*>(buf), n), w(fd, buf, n), at, writesThrough(fd));
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  static auto w = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (!active()) return w(fd, buf, n, offset);
  std::lock_guard<std::mutex> g(tracer().lock);
  if (!traced(fd)) return w(fd, buf, n, offset);
  return traceWrite(fd, std::string(static_cast<const char*>(buf), n), w(fd, buf, n, offset), offset,
                    writesThrough(fd));
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) { return pwrite(fd, buf, n, offset); }

// offset -1: at the descriptor's position, as writev.
ssize_t pwritev2(int fd, const struct iovec* iov, int count, off_t offset, int flags) {
  static auto w = real<ssize_t (*)(int, const struct iovec*, int, off_t, int)>("pwritev2");
  if (!active()) return w(fd, iov, count, offset, flags);
  std::lock_guard<std::mutex> g(tracer().lock);
  if (!traced(fd)) return w(fd, iov, count, offset, flags);
  off_t at = offset == -1 ? position(fd) : offset;
  if (flags & RWF_APPEND) { // at the end, whatever the offset
    struct stat st;
    at = fstat(fd, &st) == 0 ? st.st_size : at;
  }
  return traceWrite(fd, gather(iov, count), w(fd, iov, count, offset, flags), at,
                    writesThrough(fd) || (flags & (RWF_DSYNC | RWF_SYNC)));
}

// Copies in the kernel: the bytes are read back from where they came.
ssize_t copied(int out, ssize_t n, int in, off_t from, off_t to) {
  if (n <= 0 || !traced(out)) return n;
  std::string bytes(static_cast<size_t>(n), '\0');
  static auto r = real<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (r(in, bytes.data(), bytes.size(), from) != n) unmodelled("a copy whose bytes cannot be read back");
  return traceWrite(out, bytes, n, to, false);
}

ssize_t copy_file_range(int in, off_t* inAt, int out, off_t* outAt, size_t n, unsigned flags) {
  static auto f = real<ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned)>("copy_file_range");
  if (!active()) return f(in, inAt, out, outAt, n, flags);
  std::lock_guard<std::mutex> g(tracer().lock);
  const off_t from = inAt ? *inAt : lseek(in, 0, SEEK_CUR), to = outAt ? *outAt : position(out);
  return copied(out, f(in, inAt, out, outAt, n, flags), in, from, to);
}

ssize_t sendfile(int out, int in, off_t* inAt, size_t n) {
  static auto f = real<ssize_t (*)(int, int, off_t*, size_t)>("sendfile");
  if (!active()) return f(out, in, inAt, n);
  std::lock_guard<std::mutex> g(tracer().lock);
  const off_t from = inAt ? *inAt : lseek(in, 0, SEEK_CUR), to = position(out);
  return copied(out, f(out, in, inAt, n), in, from, to);
}

ssize_t sendfile64(int out, int in, off_t* inAt, size_t n) { return sendfile(out, in, inAt, n); }

ssize_t pwritev(int fd, const struct iovec* iov, int count, off_t offset) {
  return pwritev2(fd, iov, count, offset, 0);
}
ssize_t pwritev64(int fd, const struct iovec* iov, int count, off_t offset) {
  return pwritev2(fd, iov, count, offset, 0);
}
ssize_t pwritev64v2(int fd, const struct iovec* iov, int count, off_t offset, int flags) {
  return pwritev2(fd, iov, count, offset, flags);
}
ssize_t writev(int fd, const struct iovec* iov, int count) { return pwritev2(fd, iov, count, -1, 0); }

int ftruncate(int fd, off_t size) {
  static auto f = real<int (*)(int, off_t)>("ftruncate");
  if (!active()) return f(fd, size);
  std::lock_guard<std::mutex> g(tracer().lock);
  const int r = f(fd, size);
  if (r == 0 && traced(fd)) {
    emit("T\t" + std::to_string(fd) + "\t" + std::to_string(size));
    if (tracer().fds[fd].journal) journalChanged(false);
  }
  return r;
}

int ftruncate64(int fd, off_t size) { return ftruncate(fd, size); }

int truncate(const char* path, off_t size) {
  static auto f = real<int (*)(const char*, off_t)>("truncate");
  if (!active()) return f(path, size);
  std::lock_guard<std::mutex> g(tracer().lock);
  const int r = f(path, size);
  const std::string p = absolute(path);
  if (r == 0 && below(p)) {
    emit("X\t" + p + "\t" + std::to_string(size));
    pathChanged(p);
  }
  return r;
}

int truncate64(const char* path, off_t size) { return truncate(path, size); }

int fallocate(int fd, int mode, off_t offset, off_t length) {
  static auto f = real<int (*)(int, int, off_t, off_t)>("fallocate");
  if (!active()) return f(fd, mode, offset, length);
  std::lock_guard<std::mutex> g(tracer().lock);
  const int r = f(fd, mode, offset, length);
  if (r == 0 && traced(fd)) {
    emit("F\t" + std::to_string(fd) + "\t" + std::to_string(mode) + "\t" + std::to_string(offset) + "\t" +
         std::to_string(length));
    if (tracer().fds[fd].journal) journalChanged(false);
  }
  return r;
}

int fallocate64(int fd, int mode, off_t offset, off_t length) { return fallocate(fd, mode, offset, length); }

// Returns an error number, not -1.
int posix_fallocate(int fd, off_t offset, off_t length) {
  static auto f = real<int (*)(int, off_t, off_t)>("posix_fallocate");
  if (!active()) return f(fd, offset, length);
  std::lock_guard<std::mutex> g(tracer().lock);
  const int r = f(fd, offset, length);
  if (r == 0 && traced(fd)) {
    emit("F\t" + std::to_string(fd) + "\t0\t" + std::to_string(offset) + "\t" + std::to_string(length));
    if (tracer().fds[fd].journal) journalChanged(false);
  }
  return r;
}

int posix_fallocate64(int fd, off_t offset, off_t length) { return posix_fallocate(fd, offset, length); }

int fsync(int fd) {
  static auto f = real<int (*)(int)>("fsync");
  return traceSync(fd, false, f, fd);
}

int fdatasync(int fd) {
  static auto f = real<int (*)(int)>("fdatasync");
  return traceSync(fd, false, f, fd);
}

int syncfs(int fd) {
  static auto f = real<int (*)(int)>("syncfs");
  if (!active() || !sameFileSystem(fd)) return f(fd);
  return traceSync(fd, true, f, fd);
}

void sync() { traceSync(-1, true, syncEverything, 0); }

int close(int fd) {
  static auto f = real<int (*)(int)>("close");
  if (!active()) return f(fd);
  std::lock_guard<std::mutex> g(tracer().lock);
  if (traced(fd)) {
    emit("C\t" + std::to_string(fd));
    tracer().fds.erase(fd);
  }
  return f(fd);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static auto f = real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  if (!active()) return f(fromDir, from, toDir, to, flags);
  std::lock_guard<std::mutex> g(tracer().lock);
  const std::string a = absolute(fromDir, from), b = absolute(toDir, to);
  return entryCall(f, (flags & RENAME_EXCHANGE) ? 'E' : 'R', a, &b, fromDir, from, toDir, to, flags);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  return renameat2(fromDir, from, toDir, to, 0);
}

int rename(const char* from, const char* to) { return renameat(AT_FDCWD, from, AT_FDCWD, to); }

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  static auto f = real<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (!active()) return f(fromDir, from, toDir, to, flags);
  std::lock_guard<std::mutex> g(tracer().lock);
  const std::string a = absolute(fromDir, from), b = absolute(toDir, to);
  return entryCall(f, 'L', a, &b, fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) { return linkat(AT_FDCWD, from, AT_FDCWD, to, 0); }

int unlinkat(int dirfd, const char* path, int flags) {
  static auto f = real<int (*)(int, const char*, int)>("unlinkat");
  if (!active()) return f(dirfd, path, flags);
  std::lock_guard<std::mutex> g(tracer().lock);
  return entryCall(f, (flags & AT_REMOVEDIR) ? 'D' : 'U', absolute(dirfd, path), nullptr, dirfd, path, flags);
}

int unlink(const char* path) { return unlinkat(AT_FDCWD, path, 0); }

int rmdir(const char* path) { return unlinkat(AT_FDCWD, path, AT_REMOVEDIR); }

// glibc's remove unlinks or removes a directory without the calls above.
int remove(const char* path) {
  static auto f = real<int (*)(const char*)>("remove");
  if (!active()) return f(path);
  std::lock_guard<std::mutex> g(tracer().lock);
  struct stat st;
  const bool dir = lstat(path, &st) == 0 && S_ISDIR(st.st_mode);
  return entryCall(f, dir ? 'D' : 'U', absolute(path), nullptr, path);
}

int mkdirat(int dirfd, const char* path, mode_t mode) {
  static auto f = real<int (*)(int, const char*, mode_t)>("mkdirat");
  if (!active()) return f(dirfd, path, mode);
  std::lock_guard<std::mutex> g(tracer().lock);
  return entryCall(f, 'M', absolute(dirfd, path), nullptr, dirfd, path, mode);
}

int mkdir(const char* path, mode_t mode) { return mkdirat(AT_FDCWD, path, mode); }

} // extern "C"
