// The run as one transaction: the staging of its files in temporaries, and the commit that
// makes them the net's through the journal (journal.cpp), or is finished by the next
// recoverJournal. Its file-system calls go through RunFs (runfs.cpp). See docs/transaction.md.
#include "platform/txn.h"

#include "platform/dospath.h"
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/runfs.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <utility>
#include <unistd.h>

namespace zelk::platform {
namespace {

// Reads n bytes at offset, fewer at the file's end: how many, or -1 with errno.
long preadAll(int fd, char* buf, size_t n, off_t offset) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, buf + got, n - got, offset + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<long>(got);
}

// The length and checksum of an append's delta; 0 or the errno.
int sumOf(journal::Op& op) {
  const int fd = ::open(op.temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  std::string buf(journal::kCopyChunk, '\0');
  op.length = 0;
  op.sum = 0;
  int err = 0;
  for (;;) {
    const ssize_t r = ::read(fd, buf.data(), buf.size());
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) err = errno;
    if (r <= 0) break;
    op.sum = journal::checksum(std::string_view(buf.data(), static_cast<size_t>(r)), op.sum);
    op.length += r;
  }
  ::close(fd);
  return err;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The journal is tab-separated lines: a path holding either could not be read back.
constexpr const char* kUnsafeName = " (tab or line end in the name)";
bool journalSafe(const std::string& hostPath) {
  return hostPath.find_first_of("\t\n\r") == std::string::npos;
}

} // namespace

// ---- Transaction --------------------------------------------------------------------------

Transaction::Transaction(std::string dosDir, FaultPlan* faults) : dosDir_(std::move(dosDir)), fs_(faults) {}

Transaction::~Transaction() {
  if (!done_) rollback();
}

int Transaction::fail(const std::string& hostPath, int err, int dosErr) {
  if (!failed()) {
    failPath_ = hostPath;
    failErrno_ = err;
    failDos_ = dosErr != 0 ? dosErr : kDeviceIoError;
  }
  return dosErr;
}

int Transaction::fault(FaultOp op) { return fs_.hit(op); }

std::string Transaction::failureText() const {
  std::string why = failErrno_ != 0 ? journal::reasonText(failErrno_) : "error " + std::to_string(failDos_);
  return failPath_ + ": " + why;
}

int Transaction::begin() {
  std::string dir;
  if (int err = resolvePath(dosDir_ + std::string(kJournalName), journal_); err != kOk)
    return fail(dosDir_ + std::string(kJournalName), 0, err);
  if (!journalSafe(journal_)) return fail(journal_ + kUnsafeName, EINVAL, kBadFileName);
  if (exists(journal_)) return fail(journal_, EEXIST, kAccessError); // recoverJournal first
  begun_ = true;
  return kOk; // made at its first record: a run that stages nothing makes no file
}

int Transaction::journalFile(const std::vector<std::string>& fields, const std::string& hostPath) {
  std::string rootLine;
  const std::string root = roots_.indexOf(detail::hostParent(hostPath), rootLine);
  if (!rootLine.empty())
    if (int err = journalLine(rootLine); err != kOk) return err;
  std::vector<std::string> line = {fields[0], root};
  line.insert(line.end(), fields.begin() + 1, fields.end());
  return journalLine(journal::record(line));
}

int Transaction::journalLine(const std::string& text) {
  if (journalFd_ < 0 && begun_ && !ownJournal_) {
    if (int e = fs_.open(journal_, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600, journalFd_))
      return fail(journal_, e, detail::dosErrorFromErrno(e, journal_));
    detail::noteCreated(journal_);
    ownJournal_ = true;
  }
  if (journalFd_ < 0) return fail(journal_, EBADF, kBadFileNumber);
  // Named for this tree before anything else: a copy of it started elsewhere does not carry it
  // out. (An empty journal is a run that did nothing: recovery just removes it.)
  const std::string bytes = named_ ? text : journal::record({"N", journal::identity(journal_)}) + text;
  if (int e = fs_.write(journalFd_, bytes)) return fail(journal_, e, detail::dosErrorFromErrno(e));
  named_ = true;
  return kOk;
}

std::string Transaction::keyOf(const std::string& linkOrFile) {
  // Asked once per path and run: the net's files do not turn into links under its lock.
  auto [known, added] = keys_.try_emplace(linkOrFile);
  if (!added) return known->second;
  // Writes are staged under the file behind a link: every lookup must name that file too.
  const std::string hostPath = detail::linkTarget(linkOrFile);
  known->second = detail::hostParent(hostPath) + "/" +
                  detail::foldCase(detail::hostNameToDos(detail::hostName(hostPath)));
  return known->second;
}

int Transaction::resolve(std::string_view dosPath, std::string& hostPath) {
  if (auto it = resolved_.find(dosPath); it != resolved_.end()) {
    hostPath = it->second;
    return kOk;
  }
  std::string host;
  const int err = detail::resolve(dosPath, false, host);
  if (err != kOk) return err;
  hostPath = resolved_.emplace(std::string(dosPath), std::move(host)).first->second;
  return kOk;
}

int Transaction::writeTarget(std::string& hostPath) {
  if (const Entry* e = find(hostPath); e && !e->target.empty()) {
    hostPath = e->target; // staged before: a file, no directory
    return kOk;
  }
  struct stat st;
  if (::stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kAccessError;
  hostPath = detail::linkTarget(hostPath); // the file a link points to changes; the link stays
  return kOk;
}

int Transaction::tempFd(const std::string& temp, bool hold) {
  auto it = fds_.find(temp);
  if (it == fds_.end()) {
    const int fd = ::open(temp.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) adoptFd(temp, fd, hold);
    return fd;
  }
  it->second.used = ++useClock_;
  if (hold) ++it->second.holders;
  return it->second.fd;
}

void Transaction::adoptFd(const std::string& temp, int fd, bool hold) {
  if (fds_.size() >= kOpenTemps) {
    // The least recently used quarter of the idle ones goes at once, so the search for them is
    // made once per so many opens. A failed write-out fails the run (settle reports it).
    std::vector<OpenTemps::iterator> idle;
    for (auto it = fds_.begin(); it != fds_.end(); ++it)
      if (it->second.holders == 0) idle.push_back(it);
    const size_t n = std::min(idle.size(), kOpenTemps / 4);
    std::nth_element(idle.begin(), idle.begin() + static_cast<std::ptrdiff_t>(n), idle.end(),
                     [](const auto& a, const auto& b) { return a->second.used < b->second.used; });
    for (size_t k = 0; k < n; ++k) {
      settle(idle[k]->first);
      letGo(idle[k]);
    }
  }
  OpenTemp& t = fds_[temp];
  if (t.fd >= 0 && t.fd != fd && t.holders == 0) ::close(t.fd);
  dropImage(t);
  t.fd = fd;
  t.holders = hold ? 1 : 0;
  t.used = ++useClock_;
  t.dropped = false;
  t.size = -1;
}

long* Transaction::heldSize(const std::string& temp) {
  auto it = fds_.find(temp);
  if (it == fds_.end()) return nullptr;
  if (it->second.size < 0) {
    struct stat st;
    if (::fstat(it->second.fd, &st) != 0) return nullptr;
    it->second.size = static_cast<long>(st.st_size);
  }
  return &it->second.size;
}

void Transaction::shrink(const std::string& temp, long size) {
  auto it = fds_.find(temp);
  if (it == fds_.end()) return;
  it->second.size = size;
  it->second.stale = true;
  if (it->second.cached) {
    it->second.image.resize(static_cast<size_t>(size));
    it->second.dirtyTo = std::min(it->second.dirtyTo, size);
    charge(it->second);
  }
}

int Transaction::settle(const std::string& temp) {
  auto it = fds_.find(temp);
  if (it == fds_.end()) return kOk;
  if (int err = writeOut(temp, it->second); err != kOk) return err;
  if (!it->second.stale) return kOk;
  it->second.stale = false;
  if (::ftruncate(it->second.fd, it->second.size) != 0)
    return fail(temp, errno, detail::dosErrorFromErrno(errno));
  return kOk;
}

void Transaction::charge(OpenTemp& t) {
  imageBytes_ = imageBytes_ - t.charged + t.image.capacity();
  t.charged = t.image.capacity();
}

int Transaction::cacheImage(OpenTemp& t, size_t want) {
  want = std::max(want, static_cast<size_t>(std::max(t.size, 0L)));
  if (t.cached || t.readByName || t.size < 0 || want > kImageMax || imageBytes_ + want > kImageBudget)
    return kOk;
  std::string image(static_cast<size_t>(t.size), '\0');
  // Shorter than known: its end reads as NULs, as a gap would.
  if (preadAll(t.fd, image.data(), image.size(), 0) < 0) return detail::dosErrorFromErrno(errno);
  t.image = std::move(image);
  t.cached = true;
  t.dirtyFrom = t.dirtyTo = 0;
  charge(t);
  return kOk;
}

int Transaction::writeOut(const std::string& temp, OpenTemp& t) {
  if (!t.cached || t.dirtyFrom >= t.dirtyTo) return kOk;
  const long from = t.dirtyFrom, to = std::min<long>(t.dirtyTo, static_cast<long>(t.image.size()));
  t.dirtyFrom = t.dirtyTo = 0;
  if (from >= to) return kOk;
  const std::string_view dirty =
      std::string_view(t.image).substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
  if (int e = fs_.pwrite(t.fd, dirty, from)) {
    // Named by the file it stands for (a failure is rare: the entries are searched for it).
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const auto& kv) { return kv.second.temp == temp; });
    return fail(it == entries_.end() ? temp : it->second.target, e, detail::dosErrorFromErrno(e));
  }
  return kOk;
}

void Transaction::dropImage(OpenTemp& t) {
  if (!t.cached) return;
  t.cached = false;
  t.image = std::string();
  t.dirtyFrom = t.dirtyTo = 0;
  charge(t);
}

int Transaction::writeHeld(const std::string& temp, std::string_view bytes, long offset,
                           const std::string& target) {
  if (bytes.empty()) return kOk;
  auto it = fds_.find(temp);
  if (it == fds_.end()) return fail(target, EBADF, kBadFileNumber);
  OpenTemp& t = it->second;
  // Bytes past the kept size are old ones not yet cut off: a gap this write leaves must not
  // show them.
  if (t.stale && offset > t.size)
    if (int err = settle(temp); err != kOk) return err;
  const long end = offset + static_cast<long>(bytes.size());
  const size_t grown = std::max(static_cast<size_t>(end), t.image.size());
  if (t.cached && (grown > kImageMax || imageBytes_ - t.charged + grown > kImageBudget)) {
    // grown too big to keep, or past what all the kept ones may take
    if (int err = writeOut(temp, t); err != kOk) return err;
    dropImage(t);
  } else if (!t.cached && static_cast<size_t>(end) <= kImageMax) {
    if (int err = cacheImage(t, static_cast<size_t>(end)); err != kOk) return fail(target, errno, err);
  }
  if (t.cached) {
    if (static_cast<size_t>(end) > t.image.size()) {
      t.image.resize(static_cast<size_t>(end), '\0');
      charge(t);
    }
    t.image.replace(static_cast<size_t>(offset), bytes.size(), bytes);
    t.dirtyFrom = t.dirtyFrom < t.dirtyTo ? std::min(t.dirtyFrom, offset) : offset;
    t.dirtyTo = std::max(t.dirtyTo, end);
  } else if (int e = fs_.pwrite(t.fd, bytes, offset)) { // kept in memory: counted when written out
    return fail(target, e, detail::dosErrorFromErrno(e));
  }
  if (t.size >= 0) t.size = std::max(t.size, end);
  return kOk;
}

long Transaction::readHeld(const std::string& temp, char* buf, size_t n, long offset) {
  auto it = fds_.find(temp);
  if (it == fds_.end()) {
    errno = EBADF;
    return -1;
  }
  OpenTemp& t = it->second;
  if (t.size >= 0) n = static_cast<size_t>(std::clamp<long>(t.size - offset, 0, static_cast<long>(n)));
  if (n == 0) return 0;
  if (!t.cached && cacheImage(t, 0) != kOk) return -1;
  if (t.cached) {
    t.image.copy(buf, n, static_cast<size_t>(offset));
    return static_cast<long>(n);
  }
  return preadAll(t.fd, buf, n, offset);
}

void Transaction::releaseStaged(const std::string& temp) {
  auto it = fds_.find(temp);
  if (it == fds_.end()) return;
  if (--it->second.holders <= 0 && (it->second.dropped || done_)) letGo(it);
}

Transaction::OpenTemps::iterator Transaction::letGo(OpenTemps::iterator it) {
  if (it->second.holders > 0) {
    it->second.dropped = true; // its File closes it
    return std::next(it);
  }
  dropImage(it->second);
  ::close(it->second.fd);
  return fds_.erase(it);
}

void Transaction::forgetFd(const std::string& temp) {
  if (auto it = fds_.find(temp); it != fds_.end()) letGo(it);
}

void Transaction::closeFds() {
  for (auto it = fds_.begin(); it != fds_.end();) it = letGo(it);
}

void Transaction::unlinkTemp(const std::string& temp) {
  forgetFd(temp);
  if (::unlink(temp.c_str()) == 0) detail::noteRemoved(temp);
}

Transaction::Entry* Transaction::find(const std::string& hostPath) {
  auto it = entries_.find(keyOf(hostPath));
  return it == entries_.end() ? nullptr : &it->second;
}

void Transaction::dropTemp(Entry& e) {
  if (!e.temp.empty()) unlinkTemp(e.temp);
  e.temp.clear();
  e.shared = false;
}

int Transaction::makeTemp(const std::string& hostPath, std::string& temp, int& fd) {
  if (!journalSafe(hostPath)) return fail(hostPath + kUnsafeName, EINVAL, kBadFileName);
  temp = detail::tempPrefix(hostPath) + std::to_string(++nextTemp_);
  // Listed before it exists, so that no temporary can outlive a killed run unlisted.
  if (int err = journalFile({"T", detail::hostName(temp)}, temp); err != kOk) return err;
  struct stat st;
  const bool exists = ::stat(hostPath.c_str(), &st) == 0;
  if (int e = fs_.open(temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, exists ? st.st_mode & 07777 : 0666, fd))
    return fail(hostPath, e, detail::dosErrorFromErrno(e, temp));
  // Our own temporaries go into the directory's name map: no listing of it again.
  detail::noteCreated(temp);
  if (exists) ::fchmod(fd, st.st_mode & 07777); // the file's own mode, whatever the umask
  temps_.push_back(temp);
  return kOk;
}

int Transaction::copyInto(const std::string& from, long limit, int toFd, const std::string& toPath) {
  if (int err = settle(from); err != kOk) return err;
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    if (errno == ENOENT) return kOk; // nothing to copy
    return fail(toPath, errno, detail::dosErrorFromErrno(errno, from));
  }
  std::string buf(journal::kCopyChunk, '\0');
  long copied = 0;
  int result = kOk;
  while (limit < 0 || copied < limit) {
    size_t want = buf.size();
    if (limit >= 0 && static_cast<long>(want) > limit - copied) want = static_cast<size_t>(limit - copied);
    ssize_t r = ::read(in, buf.data(), want);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      result = fail(toPath, errno, detail::dosErrorFromErrno(errno));
      break;
    }
    if (r == 0) break;
    if (int e = fs_.write(toFd, std::string_view(buf.data(), static_cast<size_t>(r)))) {
      result = fail(toPath, e, detail::dosErrorFromErrno(e));
      break;
    }
    copied += r;
  }
  ::close(in);
  return result;
}

// An appended-to file that is to be read or rewritten: its old contents and the appended bytes
// become one temporary.
int Transaction::materialize(Entry& e) {
  std::string temp;
  int fd = -1;
  if (int err = makeTemp(e.target, temp, fd); err != kOk) return err;
  int err = kOk;
  if (e.kind == Entry::Append) err = copyInto(e.target, e.baseSize, fd, e.target);
  if (err == kOk && !e.temp.empty()) err = copyInto(e.temp, -1, fd, e.target);
  if (err != kOk) {
    ::close(fd);
    unlinkTemp(temp);
    return err;
  }
  adoptFd(temp, fd, false);
  dropTemp(e);
  e.kind = Entry::Replace;
  e.temp = temp;
  return kOk;
}

namespace {
// The byte before offset end (the file's end when end < 0), or -1.
int byteBefore(int fd, long end) {
  if (fd < 0) return -1;
  struct stat st;
  if (end < 0) end = ::fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : 0;
  unsigned char b = 0;
  return end > 0 && ::pread(fd, &b, 1, end - 1) == 1 ? b : -1;
}

int byteBefore(const std::string& path, long end) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const int b = byteBefore(fd, end);
  if (fd >= 0) ::close(fd);
  return b;
}
} // namespace

int Transaction::lastByte(const std::string& hostPath) {
  const Entry* e = find(hostPath);
  if (!e) return byteBefore(hostPath, -1);
  if (e->kind == Entry::Delete) return -1;
  if (!e->temp.empty() && settle(e->temp) != kOk) return -1;
  const int staged = e->temp.empty() ? -1 : byteBefore(tempFd(e->temp, false), -1);
  if (e->kind == Entry::Append && staged < 0) return byteBefore(e->target, e->baseSize);
  return staged;
}

Transaction::View Transaction::view(const std::string& hostPath, std::string& readPath) {
  Entry* e = find(hostPath);
  if (!e) {
    readPath = hostPath;
    return View::Untouched;
  }
  if (e->kind == Entry::Delete) return View::Deleted;
  if (e->kind == Entry::Append && materialize(*e) != kOk) {
    readPath = hostPath; // the failure ends the run; what is read no longer matters
    return View::Untouched;
  }
  settle(e->temp); // a failure ends the run
  // Whoever reads it by name reads the file: from now on its writes go to the file at once.
  if (auto it = fds_.find(e->temp); it != fds_.end()) {
    dropImage(it->second);
    it->second.readByName = true;
  }
  readPath = e->temp;
  return View::Staged;
}

int Transaction::borrowStaged(const std::string& hostPath, int mode, int& fd, std::string& heldTemp) {
  const OpenMode m = static_cast<OpenMode>(mode);
  const std::string key = keyOf(hostPath);
  auto it = entries_.find(key);
  Entry* e = it == entries_.end() ? nullptr : &it->second;

  auto fresh = [&](bool copyOld) -> int {
    Entry& n = entries_[key];
    if (n.target.empty()) n.target = hostPath;
    if (!copyOld && n.kind == Entry::Delete && !n.spare.empty()) {
      // Emptied when it was deleted. One that cannot be opened is not kept either: a new one.
      const std::string spare = std::exchange(n.spare, std::string());
      if (const int sfd = tempFd(spare, true); sfd >= 0) {
        n.kind = Entry::Replace;
        n.temp = spare;
        fd = sfd;
        heldTemp = spare;
        return kOk;
      }
    }
    std::string temp;
    int tfd = -1;
    if (int err = makeTemp(n.target, temp, tfd); err != kOk) return err;
    int err = kOk;
    if (copyOld) {
      if (n.kind == Entry::Append) err = copyInto(n.target, n.baseSize, tfd, n.target);
      if (err == kOk && !n.temp.empty()) err = copyInto(n.temp, -1, tfd, n.target);
      if (err == kOk && n.temp.empty() && n.kind != Entry::Delete && n.kind != Entry::Append)
        err = copyInto(n.target, -1, tfd, n.target);
    }
    if (err != kOk) {
      ::close(tfd);
      unlinkTemp(temp);
      return err;
    }
    dropTemp(n);
    adoptFd(temp, tfd, true);
    n.kind = Entry::Replace;
    n.temp = temp;
    fd = tfd;
    heldTemp = temp;
    return kOk;
  };
  auto reopen = [&](const std::string& path, bool empty) -> int {
    fd = tempFd(path, true);
    if (fd < 0) return fail(hostPath, errno, detail::dosErrorFromErrno(errno, path));
    heldTemp = path;
    if (empty) shrink(path, 0);
    return kOk;
  };

  if (e && e->kind == Entry::Delete) return fresh(false);
  switch (m) {
  case OpenMode::Input:
    return kBadFileMode; // reads go through view()
  case OpenMode::Output:
    if (e && e->kind == Entry::Replace && !e->shared) return reopen(e->temp, true);
    return fresh(false);
  case OpenMode::Append:
    if (e && e->kind == Entry::Append) return reopen(e->temp, false);
    if (e && e->kind == Entry::Replace && !e->shared) return reopen(e->temp, false);
    if (e) return fresh(true);
    {
      struct stat st;
      if (::stat(hostPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // The old contents stay where they are; only the new bytes are staged.
        Entry& n = entries_[key];
        n.target = hostPath;
        n.kind = Entry::Append;
        n.baseSize = static_cast<long>(st.st_size);
        std::string temp;
        if (int err = makeTemp(hostPath, temp, fd); err != kOk) {
          entries_.erase(key);
          return err;
        }
        n.temp = temp;
        adoptFd(temp, fd, true);
        heldTemp = temp;
        return kOk;
      }
    }
    return fresh(false);
  case OpenMode::Random:
    if (e && e->kind == Entry::Replace && !e->shared) return reopen(e->temp, false);
    return fresh(true);
  }
  return kBadFileMode;
}

void Transaction::replaceWith(const std::string& hostPath, const std::string& temp) {
  Entry& e = entries_[keyOf(hostPath)];
  if (e.target.empty()) e.target = hostPath;
  if (e.temp != temp) dropTemp(e);
  e.kind = Entry::Replace;
  e.temp = temp;
  e.shared = false;
}

int Transaction::replaceWithBytes(const std::string& hostPath, std::string_view bytes) {
  Entry* e = find(hostPath);
  const bool reuse = e && e->kind == Entry::Replace && !e->shared && !e->temp.empty();
  std::string temp;
  int fd = -1;
  off_t oldSize = 0;
  if (reuse) {
    // Written over from its start and cut to the new length when it is read or committed, not
    // emptied first: the file system then treats it as a file being replaced and writes it
    // out at once.
    temp = e->temp;
    fd = tempFd(temp, false);
    if (fd < 0) return fail(hostPath, errno, detail::dosErrorFromErrno(errno, temp));
    dropImage(fds_[temp]); // superseded whole
    struct stat st;
    if (::fstat(fd, &st) == 0) oldSize = st.st_size;
  } else if (int err = makeTemp(hostPath, temp, fd); err != kOk) {
    return err;
  } else {
    adoptFd(temp, fd, false);
  }
  int err = kOk;
  if (int w = fs_.pwrite(fd, bytes, 0)) err = fail(hostPath, w, detail::dosErrorFromErrno(w));
  if (auto it = fds_.find(temp); it != fds_.end()) {
    it->second.size = static_cast<long>(bytes.size());
    it->second.stale = it->second.stale || oldSize > static_cast<off_t>(bytes.size());
  }
  // A failure has failed the run: its rollback removes the temporary, reused or not.
  if (err == kOk && !reuse) replaceWith(hostPath, temp);
  return err;
}

void Transaction::remove(const std::string& hostPath) {
  Entry& e = entries_[keyOf(hostPath)];
  if (e.target.empty()) e.target = hostPath;
  // A work file deleted and made again within the run (a mail's draft) keeps its temporary.
  if (e.kind == Entry::Replace && !e.shared && !e.temp.empty() && tempFd(e.temp, false) >= 0) {
    shrink(e.temp, 0);
    e.spare = e.temp;
    e.temp.clear();
  } else {
    dropTemp(e);
  }
  e.kind = Entry::Delete;
}

int Transaction::rename(const std::string& fromHost, const std::string& toHost) {
  std::string readPath;
  const View v = view(fromHost, readPath);
  if (failed()) return failDos_;
  if (v == View::Deleted || (v == View::Untouched && !exists(fromHost))) return kOk;
  if (keyOf(fromHost) == keyOf(toHost)) return kOk;
  Entry& to = entries_[keyOf(toHost)];
  if (to.target.empty()) to.target = toHost;
  dropTemp(to);
  to.kind = Entry::Replace;
  if (v == View::Staged && detail::hostParent(fromHost) == detail::hostParent(toHost)) {
    Entry& from = *find(fromHost);
    to.temp = from.temp;
    to.shared = from.shared;
    from.temp.clear();
  } else {
    std::string temp;
    int fd = -1;
    if (int err = makeTemp(to.target, temp, fd); err != kOk) return err;
    ::close(fd);
    unlinkTemp(temp);
    if (::link(readPath.c_str(), temp.c_str()) == 0) {
      detail::noteCreated(temp);
      to.shared = true; // the same bytes under a second name, until someone writes to it
      // Nor may the old name keep that file as its spare: emptied or written again, it would
      // take the moved contents with it.
      if (v == View::Staged) find(fromHost)->shared = true;
    } else {
      if (int e = fs_.open(temp, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666, fd))
        return fail(toHost, e, detail::dosErrorFromErrno(e, temp));
      detail::noteCreated(temp);
      int err = copyInto(readPath, -1, fd, toHost);
      ::close(fd);
      if (err != kOk) return err;
    }
    to.temp = temp;
  }
  remove(fromHost);
  return kOk;
}

std::vector<std::string> Transaction::stagedIn(const std::string& hostDir) const {
  std::vector<std::string> out;
  for (const auto& [key, e] : entries_)
    if (e.kind != Entry::Delete && detail::hostParent(e.target) == hostDir) out.push_back(e.target);
  return out;
}

int Transaction::commit() {
  if (done_) return kOk;
  if (failed()) return failDos_;
  if (entries_.empty()) { // nothing to change: no journal, no sync
    rollback();
    committed_ = true;
    return kOk;
  }
  std::vector<journal::Op> ops;
  // The disk is given every staged file's data first, so that the syncs below overlap instead
  // of each waiting for its own writes.
  for (auto& [key, e] : entries_) {
    if (e.kind == Entry::Delete || e.temp.empty()) continue;
    if (int err = settle(e.temp); err != kOk) return err;
    if (auto kept = fds_.find(e.temp); kept != fds_.end()) {
      ::sync_file_range(kept->second.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    } else if (const int fd = ::open(e.temp.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      ::close(fd);
    }
  }
  std::vector<int> batch, errs, own;
  std::vector<const Entry*> batchOf;
  // A temporary whose descriptor was let go is opened for its batch's sync only: kept among
  // the run's own, it would push others out, to be opened again in turn.
  auto syncBatch = [&]() -> int {
    fs_.syncAll(batch, errs);
    for (int fd : own) ::close(fd);
    own.clear();
    for (size_t i = 0; i < batch.size(); ++i)
      if (errs[i] != 0) return fail(batchOf[i]->target, errs[i], detail::dosErrorFromErrno(errs[i]));
    batch.clear();
    batchOf.clear();
    return kOk;
  };
  for (auto& [key, e] : entries_) {
    journal::Op op;
    op.target = e.target;
    op.temp = e.temp;
    op.base = e.baseSize;
    op.kind = e.kind == Entry::Delete ? 'D' : e.kind == Entry::Append ? 'A' : 'R';
    // A file that another program added to during the run keeps those bytes: the append goes
    // after them, and a repeat of it cuts back only to here.
    struct stat now;
    if (op.kind == 'A' && ::stat(op.target.c_str(), &now) == 0 && now.st_size > op.base)
      op.base = static_cast<long>(now.st_size);
    if (!journalSafe(op.target)) return fail(op.target + kUnsafeName, EINVAL, kBadFileName);
    ops.push_back(op);
    if (op.kind == 'D') continue;
    // The staged bytes reach the disk before the journal says they are the net's.
    int fd = -1;
    if (settle(e.temp) == kOk) {
      if (auto kept = fds_.find(e.temp); kept != fds_.end())
        fd = kept->second.fd;
      else if ((fd = ::open(e.temp.c_str(), O_RDWR | O_CLOEXEC)) >= 0)
        own.push_back(fd);
      else
        fail(e.target, errno, detail::dosErrorFromErrno(errno));
    }
    if (failed()) {
      for (int o : own) ::close(o);
      return failDos_;
    }
    batch.push_back(fd);
    batchOf.push_back(&e);
    if (batch.size() == journal::kSyncBatch)
      if (int err = syncBatch(); err != kOk) return err;
  }
  if (int err = syncBatch(); err != kOk) return err;
  closeFds();
  // The temporaries' names too: recovery takes a temporary that is gone for one renamed already.
  if (int err = syncTempDirs(); err != kOk) return err;
  // An append is carried out after the commit point; that it fits (the size limit, the free
  // space for the bytes that are copied) is made sure of before it.
  struct rlimit lim;
  const bool limited = ::getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY;
  std::map<std::string, unsigned long long> need; // directory -> bytes appended there
  for (journal::Op& op : ops) {
    if (op.kind != 'A') continue;
    struct stat st;
    if (::stat(op.temp.c_str(), &st) != 0) return fail(op.target, errno, detail::dosErrorFromErrno(errno));
    if (int err = sumOf(op)) return fail(op.target, err, detail::dosErrorFromErrno(err));
    if (limited && static_cast<unsigned long long>(op.base) + static_cast<unsigned long long>(st.st_size) >
                       static_cast<unsigned long long>(lim.rlim_cur))
      return fail(op.target, EFBIG, kDiskFull);
    need[detail::hostParent(op.target)] += static_cast<unsigned long long>(st.st_size);
  }
  for (const auto& [dir, bytes] : need) {
    struct statvfs vfs;
    if (::statvfs(dir.empty() ? "." : dir.c_str(), &vfs) == 0 &&
        static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize < bytes + 64 * 1024)
      return fail(dir, ENOSPC, kDiskFull);
  }
  for (const journal::Op& op : ops) {
    // A record names a file by its directory and plain name; the temporary lies beside it.
    if (op.kind != 'D' && detail::hostParent(op.temp) != detail::hostParent(op.target))
      return fail(op.target, EXDEV, kAccessError);
    std::vector<std::string> fields = {std::string(1, op.kind), detail::hostName(op.target)};
    if (op.kind != 'D') fields.push_back(detail::hostName(op.temp));
    if (op.kind == 'A')
      fields.insert(fields.end(),
                    {std::to_string(op.base), std::to_string(op.length), std::to_string(op.sum)});
    if (int err = journalFile(fields, op.target); err != kOk) return err;
  }
  if (int err = journalLine(journal::record({"C", std::to_string(ops.size())})); err != kOk) return err;
  // The journal and its directory entry, together.
  {
    const int dirFd = journal::openForSync(detail::hostParent(journal_), true);
    if (dirFd < 0) return fail(journal_, errno, detail::dosErrorFromErrno(errno));
    std::vector<int> errs;
    fs_.syncAll({journalFd_, dirFd}, errs);
    ::close(dirFd);
    for (int err : errs)
      if (err != 0) return fail(journal_, err, detail::dosErrorFromErrno(err));
  }
  // The commit point: from here on the run happens, now or in the next recoverJournal.
  done_ = true;
  committed_ = true;
  ::close(journalFd_);
  journalFd_ = -1;
  std::string where;
  std::vector<std::string> notes; // appends after others' bytes: kept, as during the run
  if (int err = journal::applyOps(ops, fs_, where, notes))
    return fail(where, err, detail::dosErrorFromErrno(err));
  for (const std::string& t : temps_) ::unlink(t.c_str()); // superseded ones, if any are left
  if (int e = fs_.unlink(journal_)) return fail(journal_, e, detail::dosErrorFromErrno(e));
  return kOk;
}

int Transaction::syncTempDirs() {
  std::set<std::string> dirs;
  for (const auto& [key, e] : entries_)
    if (e.kind != Entry::Delete && !e.temp.empty()) dirs.insert(detail::hostParent(e.temp));
  std::string where;
  if (int err = journal::syncPaths(fs_, {}, {dirs.begin(), dirs.end()}, where))
    return fail(where, err, detail::dosErrorFromErrno(err));
  return kOk;
}

void Transaction::rollback() {
  if (done_) return;
  done_ = true;
  closeFds();
  for (const std::string& t : temps_) ::unlink(t.c_str());
  temps_.clear();
  entries_.clear();
  if (journalFd_ >= 0) ::close(journalFd_);
  journalFd_ = -1;
  if (ownJournal_) ::unlink(journal_.c_str());
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

int detail::resolveIn(Transaction* txn, std::string_view dosPath, std::string& hostPath) {
  return txn ? txn->resolve(dosPath, hostPath) : resolve(dosPath, false, hostPath);
}

std::string detail::linkTarget(const std::string& hostPath) {
  struct stat st;
  if (::lstat(hostPath.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return hostPath;
  char real[PATH_MAX];
  return ::realpath(hostPath.c_str(), real) ? std::string(real) : hostPath;
}

} // namespace zelk::platform
