// Preloaded into a zelk under test: writes every change the process makes to files below
// ZELK_TRACE_ROOT, and every sync, to the trace ZELK_TRACE, one tab-separated line each, in
// the order the kernel saw them. crashstates.py replays the trace as a power loss leaves it.
//
//   O fd flags existed path    an open (existed: the name was there before)
//   W fd offset hex            bytes written at offset
//   T fd size                  ftruncate
//   S fd                       fsync or fdatasync (a file's data, or a directory's entries)
//   C fd                       close
//   R from to | L from to      rename | hard link
//   U path | M path | D path   unlink | mkdir | rmdir
//
// With ZELK_TRACE_KILL_AT=N the process is killed just after its N-th traced operation: a kill
// sweep at the libc boundary, for writes no fault plan counts.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace {

struct Tracer {
  std::mutex lock;
  int out = -1;
  std::string root;
  long killAt = 0, done = 0;
  std::unordered_map<int, bool> fds; // traced descriptors
  bool ready = false;
};

Tracer& tracer() {
  static Tracer t;
  return t;
}

template <class F> F real(const char* name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

using WriteFn = ssize_t (*)(int, const void*, size_t);
using OpenFn = int (*)(const char*, int, ...);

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

// Starts the trace at the first call (the environment is there by then).
bool active() {
  Tracer& t = tracer();
  if (!t.ready) {
    t.ready = true;
    const char* file = std::getenv("ZELK_TRACE");
    const char* root = std::getenv("ZELK_TRACE_ROOT");
    if (file && root && *root) {
      static OpenFn o = real<OpenFn>("open");
      t.out = o(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      t.root = root;
      if (const char* at = std::getenv("ZELK_TRACE_KILL_AT")) t.killAt = std::atol(at);
      if (t.root.back() != '/') t.root += '/';
    }
  }
  return t.out >= 0;
}

std::string absolute(const char* path) {
  if (path[0] == '/') return path;
  char cwd[4096];
  return std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + path;
}

// The root itself (a sync of it) and everything below it.
bool below(const std::string& path) {
  const std::string& root = tracer().root;
  return path.compare(0, root.size(), root) == 0 || path == root.substr(0, root.size() - 1);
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

int traceOpen(int fd, const char* path, int flags, bool existed) {
  if (fd < 0) return fd;
  Tracer& t = tracer();
  t.fds.erase(fd);
  const std::string p = absolute(path);
  if (below(p)) {
    t.fds[fd] = true;
    emit("O\t" + std::to_string(fd) + "\t" + std::to_string(flags) + "\t" + (existed ? "1" : "0") + "\t" + p);
  }
  return fd;
}

bool exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

int openWith(const char* name, const char* path, int flags, mode_t mode) {
  static OpenFn o = real<OpenFn>(name);
  if (!active()) return o(path, flags, mode);
  std::lock_guard<std::mutex> g(tracer().lock);
  const bool existed = exists(path);
  return traceOpen(o(path, flags, mode), path, flags, existed);
}

void pathOp(char kind, const char* a, const char* b, int result) {
  if (result != 0) return;
  const std::string pa = absolute(a);
  if (!below(pa)) return;
  std::string line = std::string(1, kind) + "\t" + pa;
  if (b) line += "\t" + absolute(b);
  emit(line);
}

// A call that changes directory entries, made and then recorded when it succeeded.
template <class... Args>
int pathCall(const char* name, char kind, const char* a, const char* b, Args... args) {
  using Fn = int (*)(Args...);
  const Fn f = real<Fn>(name);
  if (!active()) return f(args...);
  std::lock_guard<std::mutex> g(tracer().lock);
  const int r = f(args...);
  pathOp(kind, a, b, r);
  return r;
}

ssize_t traceWrite(int fd, const void* buf, ssize_t n, off_t offset) {
  if (n > 0)
    emit("W\t" + std::to_string(fd) + "\t" + std::to_string(offset) + "\t" +
         hex(buf, static_cast<size_t>(n)));
  return n;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & O_CREAT) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return openWith("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = (flags & O_CREAT) ? va_arg(ap, mode_t) : 0;
  va_end(ap);
  return openWith("open64", path, flags, mode);
}

// glibc's mkstemp opens its file without the open above.
int mkstemp(char* tmpl) {
  using Fn = int (*)(char*);
  static Fn f = real<Fn>("mkstemp");
  if (!active()) return f(tmpl);
  std::lock_guard<std::mutex> g(tracer().lock);
  return traceOpen(f(tmpl), tmpl, O_RDWR | O_CREAT | O_EXCL, false);
}

ssize_t write(int fd, const void* buf, size_t n) {
  static WriteFn w = real<WriteFn>("write");
  if (!active() || fd == tracer().out) return w(fd, buf, n);
  std::lock_guard<std::mutex> g(tracer().lock);
  if (!traced(fd)) return w(fd, buf, n);
  off_t at = lseek(fd, 0, SEEK_CUR);
  if (fcntl(fd, F_GETFL) & O_APPEND) {
    struct stat st;
    at = fstat(fd, &st) == 0 ? st.st_size : at;
  }
  return traceWrite(fd, buf, w(fd, buf, n), at);
}

ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  using Fn = ssize_t (*)(int, const void*, size_t, off_t);
  static Fn w = real<Fn>("pwrite");
  if (!active()) return w(fd, buf, n, offset);
  std::lock_guard<std::mutex> g(tracer().lock);
  const ssize_t r = w(fd, buf, n, offset);
  return traced(fd) ? traceWrite(fd, buf, r, offset) : r;
}

ssize_t pwrite64(int fd, const void* buf, size_t n, off_t offset) { return pwrite(fd, buf, n, offset); }

int ftruncate(int fd, off_t size) {
  using Fn = int (*)(int, off_t);
  static Fn f = real<Fn>("ftruncate");
  if (!active()) return f(fd, size);
  std::lock_guard<std::mutex> g(tracer().lock);
  const int r = f(fd, size);
  if (r == 0 && traced(fd)) emit("T\t" + std::to_string(fd) + "\t" + std::to_string(size));
  return r;
}

int ftruncate64(int fd, off_t size) { return ftruncate(fd, size); }

static int traceSync(const char* name, int fd) {
  using Fn = int (*)(int);
  Fn f = real<Fn>(name);
  if (!active()) return f(fd);
  const int r = f(fd);
  std::lock_guard<std::mutex> g(tracer().lock);
  // Recorded when it has returned: only then is anything known to be on disk.
  if (r == 0 && traced(fd)) emit("S\t" + std::to_string(fd));
  return r;
}

int fsync(int fd) { return traceSync("fsync", fd); }
int fdatasync(int fd) { return traceSync("fdatasync", fd); }

int close(int fd) {
  using Fn = int (*)(int);
  static Fn f = real<Fn>("close");
  if (!active()) return f(fd);
  std::lock_guard<std::mutex> g(tracer().lock);
  if (traced(fd)) {
    emit("C\t" + std::to_string(fd));
    tracer().fds.erase(fd);
  }
  return f(fd);
}

int rename(const char* from, const char* to) { return pathCall("rename", 'R', from, to, from, to); }
int link(const char* from, const char* to) { return pathCall("link", 'L', from, to, from, to); }
int unlink(const char* path) { return pathCall("unlink", 'U', path, nullptr, path); }
int mkdir(const char* path, mode_t mode) { return pathCall("mkdir", 'M', path, nullptr, path, mode); }
int rmdir(const char* path) { return pathCall("rmdir", 'D', path, nullptr, path); }

} // extern "C"
