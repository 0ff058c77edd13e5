// One zelk per net: an advisory lock on a file in the net's database directory. The kernel
// drops it when the process ends, however it ends, so a killed run never leaves it held.
#include "platform/txn.h"

#include "platform/dospath.h"
#include "platform/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {

namespace {
// The lock file at host opened, made when missing (made says so), and its lock taken: lockErr is
// 0 once held on the file still at that path, so that a holder that removes its file on release
// cannot hand the lock of a removed file to a second process; otherwise flock's errno (the fd
// stays open for the holder's name). -1 and errno when it cannot be opened.
int openAndLock(const std::string& host, bool& made, int& lockErr) {
  for (int tries = 0; tries < 100; ++tries) {
    made = true;
    int fd = ::open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno == EEXIST) {
      made = false;
      fd = ::open(host.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0 && errno == ENOENT) continue; // removed between the two opens
    }
    if (fd < 0) return -1;
    lockErr = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    if (lockErr != 0) return fd;
    struct stat held = {};
    struct stat now = {};
    if (::fstat(fd, &held) == 0 && ::lstat(host.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino)
      return fd;
    ::close(fd); // its holder removed it: the file now at the path is the lock
  }
  errno = EAGAIN;
  return -1;
}
} // namespace

DirLock::~DirLock() { release(); }

int DirLock::acquire(std::string_view dosDir, std::string_view program, std::string& holder,
                     std::string_view lockName) {
  release();
  std::string host;
  if (int err = resolvePath(std::string(dosDir) + std::string(lockName), host); err != kOk) return err;
  bool made = false;
  int saved = 0;
  const int fd = openAndLock(host, made, saved);
  if (fd < 0) return detail::dosErrorFromErrno(errno, host);
  if (saved != 0) {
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
  made_ = made;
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
  // Removed while still held: a process that opened it meanwhile finds it gone once it has
  // the lock, and takes the file now at the path instead.
  if (use_ == LockFile::RemoveIfMade && made_) (void)::unlink(host_.c_str());
  ::close(fd_);
  fd_ = -1;
  dir_.clear();
  host_.clear();
}

} // namespace zelk::platform
