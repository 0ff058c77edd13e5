// The run's file-system boundary and the fault plan that watches it.
#include "platform/runfs.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace zelk::platform {

namespace {
// Each wrapper asks hit() first and makes its system call only when that gives 0, so an injected
// error leaves the file system untouched. Failures travel back as errno values, except in
// preadAll, which answers -1. The plan's count is a plain long without a lock, so syncAll does all
// its counting on the calling thread before it starts helpers.
constexpr size_t kSyncThreads = 8;

// Writes all of bytes at offset, or at the file position when offset is -1: 0 or the errno.
int writeAll(int fd, std::string_view bytes, off_t offset) {
  // A short write is carried on from done; after an error, what was already written stays in the
  // file.
  for (size_t done = 0; done < bytes.size();) {
    const char* from = bytes.data() + done;
    const size_t left = bytes.size() - done;
    const ssize_t w =
        offset < 0 ? ::write(fd, from, left) : ::pwrite(fd, from, left, offset + static_cast<off_t>(done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(w);
  }
  return 0;
}
} // namespace

long preadAll(int fd, char* buf, size_t n, off_t offset) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, buf + got, n - got, offset + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // End of file: the caller sees a count below n, not an error.
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<long>(got);
}

std::vector<std::string> FaultPlan::split(std::string_view text) const {
  std::vector<std::string> parts;
  for (size_t from = 0;;) {
    // Empty parts are kept, so "write::5" gives three parts and parse() refuses it for its empty
    // number.
    const size_t at = text.find(':', from);
    parts.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

bool FaultPlan::parse(std::string_view text) {
  std::vector<std::string> p = split(text);
  if (p.size() != 3) return false;
  bool any = false;
  FaultOp kind = FaultOp::Write;
  if (p[0] == "any")
    any = true;
  else if (p[0] == "write")
    kind = FaultOp::Write;
  else if (p[0] == "rename")
    kind = FaultOp::Rename;
  else if (p[0] == "sync")
    kind = FaultOp::Sync;
  else if (p[0] == "create")
    kind = FaultOp::Create;
  else
    return false;
  char* end = nullptr;
  long at = std::strtol(p[1].c_str(), &end, 10);
  // The empty test is needed because strtol leaves end at the terminator for an empty string too;
  // "3x" fails on *end.
  if (p[1].empty() || *end != '\0' || at < 1) return false;
  int error = 0;
  if (p[2] != "kill") {
    long e = std::strtol(p[2].c_str(), &end, 10);
    if (p[2].empty() || *end != '\0' || e < 1) return false;
    error = static_cast<int>(e);
  }
  // Members are set only once the whole text has passed, so a refused text leaves the plan as it
  // was.
  any_ = any;
  kind_ = kind;
  at_ = at;
  error_ = error;
  count_ = 0;
  return true;
}

std::shared_ptr<FaultPlan> FaultPlan::fromEnvironment() {
  const char* text = std::getenv("ZELK_FAULT");
  if (text == nullptr || *text == '\0') return nullptr;
  auto plan = std::make_shared<FaultPlan>();
  if (!plan->parse(text)) return nullptr;
  return plan;
}

int FaultPlan::hit(FaultOp op) {
  if (!any_ && op != kind_) return 0;
  // Fires once: with at_ 3 the third counted operation fails and the fourth goes through. An
  // unparsed plan has at_ 0, which the count, starting at 1, does not meet.
  if (++count_ != at_) return 0;
  // SIGKILL cannot be caught, so no destructor or handler tidies up first.
  if (error_ == 0) ::kill(::getpid(), SIGKILL);
  return error_;
}

int RunFs::open(const std::string& path, int flags, mode_t mode, int& fd) {
  if (flags & O_CREAT)
    if (int e = hit(FaultOp::Create)) return e;
  fd = ::open(path.c_str(), flags, mode);
  return fd < 0 ? errno : 0;
}

int RunFs::pwrite(int fd, std::string_view bytes, off_t offset) {
  // An empty write makes no system call and is not counted, so it does not shift N.
  if (bytes.empty()) return 0;
  if (int e = hit(FaultOp::Write)) return e;
  return writeAll(fd, bytes, offset);
}

int RunFs::write(int fd, std::string_view bytes) {
  if (bytes.empty()) return 0;
  if (int e = hit(FaultOp::Write)) return e;
  return writeAll(fd, bytes, -1);
}

int RunFs::rename(const std::string& from, const std::string& to) {
  if (int e = hit(FaultOp::Rename)) return e;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RunFs::unlink(const std::string& path) {
  if (int e = hit(FaultOp::Rename)) return e;
  return ::unlink(path.c_str()) == 0 || errno == ENOENT ? 0 : errno;
}

int RunFs::fsync(int fd) {
  if (int e = hit(FaultOp::Sync)) return e;
  return ::fsync(fd) == 0 ? 0 : errno;
}

int RunFs::syncFileSystem(int fd) {
  if (int e = hit(FaultOp::Sync)) return e;
  return ::syncfs(fd) == 0 ? 0 : errno;
}

void RunFs::syncAll(const std::vector<int>& fds, std::vector<int>& errs) {
  errs.assign(fds.size(), 0);
  std::vector<size_t> todo;
  for (size_t i = 0; i < fds.size(); ++i) {
    // With "sync:2:5" and three descriptors, errs becomes 0, 5, 0 and only the first and third are
    // synced.
    errs[i] = hit(FaultOp::Sync);
    if (errs[i] == 0) todo.push_back(i);
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    // The atomic next hands each index to one thread, so no two write the same element of errs.
    for (size_t k = next++; k < todo.size(); k = next++)
      if (::fsync(fds[todo[k]]) != 0) errs[todo[k]] = errno;
  };
  std::vector<std::thread> helpers;
  // Starts at 1 because the calling thread works too: three descriptors take two helpers.
  for (size_t k = 1; k < std::min(kSyncThreads, todo.size()); ++k) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break; // no more threads: the rest is synced here
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
}

} // namespace zelk::platform
