// One zelk per net: an advisory lock on a file in the net's database directory. The kernel
// drops it when the process ends, however it ends, so a killed run never leaves it held.
#include "platform/txn.h"

#include "platform/dospath.h"
#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zelk::platform {

DirLock::~DirLock() { release(); }

int DirLock::acquire(std::string_view dosDir, std::string_view program, std::string& holder,
                     std::string_view lockName) {
  release();
  std::string host;
  if (int err = resolvePath(std::string(dosDir) + std::string(lockName), host); err != kOk) return err;
  int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return detail::dosErrorFromErrno(errno, host);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int saved = errno;
    char buf[128];
    ssize_t r = ::pread(fd, buf, sizeof buf - 1, 0);
    ::close(fd);
    if (saved != EWOULDBLOCK) return detail::dosErrorFromErrno(saved, host);
    holder.assign(buf, r > 0 ? static_cast<size_t>(r) : 0);
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r')) holder.pop_back();
    if (holder.empty()) holder = "?";
    return kAccessError;
  }
  // Who holds it, for the message a second process shows.
  const std::string who = std::string(program) + " (pid " + std::to_string(::getpid()) + ")\n";
  if (::ftruncate(fd, 0) == 0) {
    ssize_t w = ::pwrite(fd, who.data(), who.size(), 0);
    (void)w; // the name is a courtesy; the lock holds without it
  }
  fd_ = fd;
  dir_ = std::string(dosDir);
  host_ = host;
  name_ = std::string(lockName);
  return kOk;
}

bool DirLock::covers(std::string_view dosDir) const {
  std::string host;
  return held() && resolvePath(std::string(dosDir) + name_, host) == kOk && host == host_;
}

void DirLock::release() {
  if (fd_ < 0) return;
  // Emptied first: the file left behind names no process.
  if (::ftruncate(fd_, 0) != 0) {
  }
  ::close(fd_);
  fd_ = -1;
  dir_.clear();
  host_.clear();
}

} // namespace zelk::platform
