// Rewrites of a user's file: a temporary beside the target, synced, then renamed over it.
#include "platform/dospath.h"
#include "platform/files.h"
#include "platform/runfs.h"
#include "platform/txn.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
// Inside a transaction a rewrite up to this size is kept whole until its commit, which hands
// it to the transaction in one piece (no temporary of its own).
constexpr size_t kWholeInMemory = 1024 * 1024;

int errnoResult(const std::string& hostPath = std::string()) {
  return detail::dosErrorFromErrno(errno, hostPath);
}

mode_t defaultFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

} // namespace

struct AtomicFile::Impl {
  std::string target;
  std::string temp;
  int fd = -1;
  std::string pending;
  int error = kOk;
  Transaction* txn = nullptr; // commit stages the temporary in it
  bool open = false;          // fd < 0 inside a transaction until a temporary is needed

  ~Impl() { discard(); }

  void discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!temp.empty() && ::unlink(temp.c_str()) == 0) detail::noteRemoved(temp);
    temp.clear();
  }

  void flush() {
    if (txn && fd < 0 && error == kOk) {
      if (int e = txn->makeTemp(target, temp, fd); e != kOk) error = e;
    }
    if (txn && !pending.empty() && error == kOk) {
      if (int e = txn->fault(FaultOp::Write)) error = txn->fail(target, e, detail::dosErrorFromErrno(e));
    }
    if (error == kOk && !pending.empty()) {
      RunFs plain; // the transaction's fault is counted above
      if (const int e = plain.write(fd, pending); e != 0) {
        error = detail::dosErrorFromErrno(e);
        if (txn) txn->fail(target, e, error);
      }
    }
    pending.clear();
  }
};

AtomicFile::AtomicFile() = default;
AtomicFile::~AtomicFile() = default;

DosError AtomicFile::open(std::string_view dosPath, Transaction* txn) {
  impl_.reset();
  std::string target;
  int err = detail::resolveIn(txn, dosPath, target);
  if (err != kOk) return asDosError(err);
  if (txn) {
    if (int e = txn->writeTarget(target); e != kOk) return asDosError(e);
    auto impl = std::make_unique<Impl>();
    impl->target = std::move(target);
    impl->txn = txn;
    impl->open = true;
    impl_ = std::move(impl);
    return kOk;
  }

  struct stat st;
  bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return kAccessError;
  struct stat lst;
  if (exists && ::lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // Rewrite the file the link points to; the link itself stays.
    char real[PATH_MAX];
    if (::realpath(target.c_str(), real)) target = real;
  }

  std::string tmpl = detail::tempPrefix(target) + "XXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return asDosError(errnoResult(tmpl));
  detail::noteCreated(tmpl);
  ::fchmod(fd, exists ? (st.st_mode & 07777) : defaultFileMode());

  auto impl = std::make_unique<Impl>();
  impl->target = std::move(target);
  impl->temp = std::move(tmpl);
  impl->fd = fd;
  impl->open = true;
  impl_ = std::move(impl);
  return kOk;
}

DosError AtomicFile::write(std::string_view bytes) {
  if (!impl_ || !impl_->open) return kBadFileNumber;
  if (impl_->error != kOk) return asDosError(impl_->error);
  impl_->pending.append(bytes);
  if (impl_->pending.size() >= (impl_->txn && impl_->fd < 0 ? kWholeInMemory : kBufferSize)) impl_->flush();
  return asDosError(impl_->error);
}

DosError AtomicFile::writeLine(std::string_view line) {
  int err = write(line);
  return asDosError(err != kOk ? err : write("\r\n"));
}

DosError AtomicFile::commit() {
  if (!impl_ || !impl_->open) return kBadFileNumber;
  Impl& f = *impl_;
  if (f.txn && f.fd < 0) {
    int err = f.error == kOk ? f.txn->replaceWithBytes(f.target, f.pending) : f.error;
    impl_.reset();
    return asDosError(err);
  }
  f.flush();
  if (f.txn) {
    // Synced with everything else at the transaction's commit.
    if (::close(f.fd) != 0 && f.error == kOk) f.error = f.txn->fail(f.target, errno, errnoResult());
    f.fd = -1;
    int err = f.error;
    if (err == kOk) {
      f.txn->replaceWith(f.target, f.temp);
      f.temp.clear();
    }
    impl_.reset();
    return asDosError(err);
  }
  // The data reaches the disk before the new name does, so a crash leaves the old file or the
  // new one. (The rename itself is not synced: losing it in a crash also leaves the old file.)
  if (f.error == kOk && ::fdatasync(f.fd) != 0) f.error = errnoResult();
  if (::close(f.fd) != 0 && f.error == kOk) f.error = errnoResult();
  f.fd = -1;
  if (f.error == kOk && ::rename(f.temp.c_str(), f.target.c_str()) != 0) f.error = errnoResult(f.target);
  int err = f.error;
  if (err == kOk) detail::noteRenamed(f.temp, f.target);
  if (err == kOk) f.temp.clear(); // it is the target now
  impl_.reset();                  // removes the temporary when the rename did not happen
  return asDosError(err);
}

DosError writeFileAtomic(std::string_view dosPath, std::string_view bytes, Transaction* txn) {
  AtomicFile file;
  int err = file.open(dosPath, txn);
  if (err == kOk) err = file.write(bytes);
  if (err == kOk) err = file.commit();
  return asDosError(err);
}

DosError copyFile(std::string_view fromDos, std::string_view toDos) {
  std::string from;
  int err = detail::resolve(fromDos, false, from);
  if (err != kOk) return asDosError(err);
  int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return asDosError(errnoResult(from));
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kAccessError;
  }
  AtomicFile out;
  err = out.open(toDos);
  std::string buf(kBufferSize, '\0');
  while (err == kOk) {
    ssize_t r = ::read(fd, buf.data(), buf.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      err = errnoResult(from);
      break;
    }
    if (r == 0) {
      err = out.commit();
      break;
    }
    err = out.write(std::string_view(buf.data(), static_cast<size_t>(r)));
  }
  ::close(fd);
  return asDosError(err);
}

} // namespace zelk::platform
