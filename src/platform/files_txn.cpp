// The run as one transaction: the staging of its files in temporaries (in memory, or files
// beside their targets), and the commit that makes them the net's through one journal write
// (journal.cpp), or is finished by the next recoverJournal. Its file-system calls go through RunFs
// (runfs.cpp). See docs/transaction.md.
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

std::string Transaction::fileRecord(const std::vector<std::string>& fields, const std::string& hostPath) {
  std::string rootLine;
  const std::string root = roots_.indexOf(detail::hostParent(hostPath), rootLine);
  std::vector<std::string> line = {fields[0], root};
  line.insert(line.end(), fields.begin() + 1, fields.end());
  return rootLine + journal::record(line);
}

int Transaction::journalFile(const std::vector<std::string>& fields, const std::string& hostPath) {
  return journalLine(fileRecord(fields, hostPath));
}

int Transaction::journalLine(std::string_view text) {
  if (journalFd_ < 0 && begun_ && !ownJournal_) {
    if (int e = fs_.open(journal_, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600, journalFd_))
      return fail(journal_, e, detail::dosErrorFromErrno(e, journal_));
    detail::noteCreated(journal_);
    ownJournal_ = true;
  }
  if (journalFd_ < 0) return fail(journal_, EBADF, kBadFileNumber);
  // Named for this tree before anything else: a copy of it started elsewhere does not carry it
  // out. (An empty journal is a run that did nothing: recovery just removes it.)
  const std::string first = named_ ? std::string() : journal::record({"N", journal::identity(journal_)});
  if (int e = fs_.write(journalFd_, named_ ? text : first + std::string(text)))
    return fail(journal_, e, detail::dosErrorFromErrno(e));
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

Transaction::OpenTemp* Transaction::use(const std::string& temp, bool hold) {
  auto it = fds_.find(temp);
  if (it == fds_.end()) {
    const int fd = ::open(temp.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    adoptFd(temp, fd, hold);
    return &fds_[temp];
  }
  it->second.used = ++useClock_;
  if (hold) ++it->second.holders;
  return &it->second;
}

bool Transaction::keepTemp(const std::string& hostPath, std::string image, std::string& temp, bool hold) {
  // (A name the journal could not hold is refused where a temporary is made.)
  if (!journalSafe(hostPath) || image.size() > kImageMax) return false;
  if (imageBytes_ + image.capacity() > kImageBudget && makeRoom(image.capacity()) != kOk) return false;
  if (imageBytes_ + image.capacity() > kImageBudget) return false;
  temp = detail::tempPrefix(hostPath) + std::to_string(++nextTemp_);
  OpenTemp& t = fds_[temp];
  t.made = false;
  t.target = hostPath;
  t.size = static_cast<long>(image.size());
  t.image = std::move(image);
  t.cached = true;
  t.holders = hold ? 1 : 0;
  t.used = ++useClock_;
  charge(t);
  return true;
}

int Transaction::realize(const std::string& temp) {
  auto it = fds_.find(temp);
  if (it == fds_.end() || it->second.made) return kOk;
  OpenTemp& t = it->second;
  closeIdle(); // as before any temporary becomes a file (t is none yet, so it stays)
  int fd = -1;
  if (int err = createTemp(t.target, temp, fd); err != kOk) return err;
  t.fd = fd;
  t.made = true;
  ++madeOpen_;
  t.dirtyFrom = 0;
  t.dirtyTo = static_cast<long>(t.image.size());
  return writeOut(temp, t);
}

void Transaction::closeIdle() {
  if (madeOpen_ < kOpenTemps) return;
  // The least recently used quarter of the idle ones goes at once, so the search for them is
  // made once per so many opens. A failed write-out fails the run (settle reports it).
  std::vector<OpenTemps::iterator> idle;
  for (auto it = fds_.begin(); it != fds_.end(); ++it)
    if (it->second.holders == 0 && it->second.made) idle.push_back(it);
  const size_t n = std::min(idle.size(), kOpenTemps / 4);
  std::nth_element(idle.begin(), idle.begin() + static_cast<std::ptrdiff_t>(n), idle.end(),
                   [](const auto& a, const auto& b) { return a->second.used < b->second.used; });
  for (size_t k = 0; k < n; ++k) {
    settle(idle[k]->first);
    letGo(idle[k]);
  }
}

void Transaction::adoptFd(const std::string& temp, int fd, bool hold) {
  closeIdle();
  OpenTemp& t = fds_[temp];
  if (t.fd >= 0 && t.fd != fd && t.holders == 0) ::close(t.fd);
  if (t.fd < 0) ++madeOpen_;
  dropImage(t);
  t.made = true;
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

int Transaction::makeRoom(size_t want) {
  // At least an eighth of the budget at a time, so that a run near it does not search often.
  const size_t goal = kImageBudget - std::min(kImageBudget, std::max(want, kImageBudget / 8));
  for (auto it = fds_.begin(); it != fds_.end() && imageBytes_ > goal; ++it) {
    OpenTemp& t = it->second;
    if (!t.made || !t.cached) continue;
    if (int err = writeOut(it->first, t); err != kOk) return err;
    dropImage(t);
  }
  return kOk;
}

void Transaction::shrink(const std::string& temp, long size) {
  auto it = fds_.find(temp);
  if (it == fds_.end()) return;
  it->second.size = size;
  it->second.stale = true;
  if (it->second.cached) {
    it->second.image.resize(static_cast<size_t>(size));
    // Rewritten shorter: the memory the longer version took is given back.
    if (it->second.image.capacity() > 2 * it->second.image.size() + 4096) it->second.image.shrink_to_fit();
    it->second.dirtyTo = std::min(it->second.dirtyTo, size);
    charge(it->second);
  }
}

int Transaction::settle(const std::string& temp) {
  auto it = fds_.find(temp);
  if (it == fds_.end()) return kOk;
  if (!it->second.made) { // its image is all there is
    it->second.stale = false;
    return kOk;
  }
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
  if (!t.made || !t.cached || t.dirtyFrom >= t.dirtyTo) return kOk;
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
  std::string().swap(t.image); // gives the memory back (an assignment may keep it)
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
  // Files kept in memory only come first: the images of those that are files are given up
  // (written out) to make room for them.
  if (t.cached && !t.made && grown <= kImageMax && imageBytes_ - t.charged + grown > kImageBudget)
    if (int err = makeRoom(grown - std::min(grown, t.charged)); err != kOk) return err;
  if (t.cached && (grown > kImageMax || imageBytes_ - t.charged + grown > kImageBudget)) {
    // grown too big to keep, or past what all the kept ones may take
    if (int err = realize(temp); err != kOk) return err;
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
  if (it->second.fd >= 0) {
    ::close(it->second.fd);
    --madeOpen_;
  }
  return fds_.erase(it);
}

void Transaction::forgetFd(const std::string& temp) {
  if (auto it = fds_.find(temp); it != fds_.end()) letGo(it);
}

void Transaction::closeFds(bool keepImages) {
  for (auto it = fds_.begin(); it != fds_.end();)
    it = keepImages && !it->second.made ? std::next(it) : letGo(it);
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
  return createTemp(hostPath, temp, fd);
}

int Transaction::createTemp(const std::string& hostPath, const std::string& temp, int& fd) {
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
  if (auto kept = fds_.find(from); kept != fds_.end() && !kept->second.made) {
    const std::string_view image(kept->second.image);
    if (int e = fs_.write(toFd, image.substr(0, limit < 0 ? image.size() : static_cast<size_t>(limit))))
      return fail(toPath, e, detail::dosErrorFromErrno(e));
    return kOk;
  }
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

int Transaction::contentsOf(const std::string& from, long limit, std::string& out,
                            const std::string& forPath) {
  if (auto kept = fds_.find(from); kept != fds_.end() && !kept->second.made) {
    const std::string_view image(kept->second.image);
    out.append(image.substr(0, limit < 0 ? image.size() : static_cast<size_t>(limit)));
    return kOk;
  }
  if (int err = settle(from); err != kOk) return err;
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno == ENOENT ? kOk : fail(forPath, errno, detail::dosErrorFromErrno(errno, from));
  struct stat st;
  const long size = ::fstat(in, &st) == 0 ? static_cast<long>(st.st_size) : 0;
  const size_t want = static_cast<size_t>(limit < 0 ? size : std::min(limit, size));
  const size_t at = out.size();
  out.resize(at + want);
  const long got = preadAll(in, out.data() + at, want, 0);
  const int err = errno;
  ::close(in);
  if (got < 0) return fail(forPath, err, detail::dosErrorFromErrno(err, from));
  out.resize(at + static_cast<size_t>(got));
  return kOk;
}

int Transaction::oldContents(const Entry& e, std::string& image, bool& fits) {
  // The same parts, in the same order, that a temporary made for e is given (borrowStaged). An
  // Append never comes here: it is turned in place (materialize) or reopened.
  auto sizeOf = [&](const std::string& path) -> long {
    if (auto kept = fds_.find(path); kept != fds_.end() && kept->second.size >= 0) return kept->second.size;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
  };
  const bool whole = e.temp.empty() && e.kind != Entry::Delete;
  long size = (e.temp.empty() ? 0 : sizeOf(e.temp)) + (whole ? sizeOf(e.target) : 0);
  fits = size <= static_cast<long>(kImageMax); // the budget is keepTemp's to judge (it makes room)
  if (!fits) return kOk;
  image.reserve(static_cast<size_t>(size));
  int err = kOk;
  if (!e.temp.empty()) err = contentsOf(e.temp, -1, image, e.target);
  if (err == kOk && whole) err = contentsOf(e.target, -1, image, e.target);
  fits = err == kOk && image.size() <= kImageMax;
  if (!fits) image.clear();
  return err;
}

// An appended-to file that is to be read or rewritten: its temporary gets the old contents
// before the appended bytes, in place, so that a File still appending to it goes on at its end.
int Transaction::materialize(Entry& e) {
  OpenTemp* t = use(e.temp, false);
  if (!t) return fail(e.target, errno, detail::dosErrorFromErrno(errno, e.temp));
  struct stat st;
  const long old =
      ::stat(e.target.c_str(), &st) == 0 ? std::min(e.baseSize, static_cast<long>(st.st_size)) : 0;
  if (!t->made && (static_cast<size_t>(old) + t->image.size() > kImageMax ||
                   imageBytes_ + static_cast<size_t>(old) > kImageBudget))
    if (int err = realize(e.temp); err != kOk) return err;
  if (!t->made) {
    std::string image;
    if (int err = contentsOf(e.target, old, image, e.target); err != kOk) return err;
    t->image.insert(0, image);
    t->size = static_cast<long>(t->image.size());
    charge(*t);
  } else {
    if (int err = settle(e.temp); err != kOk) return err;
    dropImage(*t);
    long* size = heldSize(e.temp);
    const int in = ::open(e.target.c_str(), O_RDONLY | O_CLOEXEC);
    if (!size || in < 0) {
      const int err = errno;
      if (in >= 0) ::close(in);
      return fail(e.target, err, detail::dosErrorFromErrno(err));
    }
    // The appended bytes move up by the old size, from their end; the old contents go before.
    std::string buf(journal::kCopyChunk, '\0');
    int err = 0;
    for (long end = *size; end > 0 && err == 0;) {
      const long n = std::min(end, static_cast<long>(buf.size()));
      end -= n;
      if (const long got = preadAll(t->fd, buf.data(), static_cast<size_t>(n), end); got != n)
        err = got < 0 ? errno : EIO;
      if (err == 0) err = fs_.pwrite(t->fd, std::string_view(buf.data(), static_cast<size_t>(n)), end + old);
    }
    for (long at = 0; at < old && err == 0;) {
      const long n = std::min(old - at, static_cast<long>(buf.size()));
      if (const long got = preadAll(in, buf.data(), static_cast<size_t>(n), at); got != n)
        err = got < 0 ? errno : EIO;
      if (err == 0) err = fs_.pwrite(t->fd, std::string_view(buf.data(), static_cast<size_t>(n)), at);
      at += n;
    }
    ::close(in);
    if (err != 0) return fail(e.target, err, detail::dosErrorFromErrno(err));
    *size += old;
  }
  e.kind = Entry::Replace;
  e.baseSize = 0;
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
  int staged = -1;
  if (auto kept = fds_.find(e->temp); kept != fds_.end() && !kept->second.made) {
    if (!kept->second.image.empty()) staged = static_cast<unsigned char>(kept->second.image.back());
  } else if (!e->temp.empty()) {
    if (settle(e->temp) != kOk) return -1;
    const OpenTemp* t = use(e->temp, false);
    staged = byteBefore(t ? t->fd : -1, -1);
  }
  if (e->kind == Entry::Append && staged < 0) return byteBefore(e->target, e->baseSize);
  return staged;
}

const std::string* Transaction::keptBytes(const std::string& hostPath) {
  Entry* e = find(hostPath);
  // Read whole, an appended-to file becomes its old contents and the new bytes together, in
  // memory while small enough.
  if (e && e->kind == Entry::Append && materialize(*e) != kOk) return nullptr;
  if (!e || e->kind != Entry::Replace || e->temp.empty()) return nullptr;
  auto it = fds_.find(e->temp);
  return it == fds_.end() || it->second.made ? nullptr : &it->second.image;
}

bool Transaction::keptSize(const std::string& hostPath, long& size) {
  const Entry* e = find(hostPath);
  if (!e || e->temp.empty() || (e->kind != Entry::Replace && e->kind != Entry::Append)) return false;
  auto it = fds_.find(e->temp);
  if (it == fds_.end() || it->second.made) return false;
  size = (e->kind == Entry::Append ? e->baseSize : 0) + static_cast<long>(it->second.image.size());
  return true;
}

std::string Transaction::holdKept(const std::string& hostPath) {
  if (!keptBytes(hostPath)) return {};
  const std::string temp = find(hostPath)->temp;
  use(temp, true);
  return temp;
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
  // A failure ends the run.
  if (realize(e->temp) == kOk) settle(e->temp);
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
      if (const OpenTemp* t = use(spare, true)) {
        n.kind = Entry::Replace;
        n.temp = spare;
        fd = t->fd;
        heldTemp = spare;
        return kOk;
      }
    }
    std::string temp;
    int tfd = -1;
    // Small enough: kept in memory, and written only at the commit.
    std::string image;
    bool fits = true;
    if (copyOld)
      if (int err = oldContents(n, image, fits); err != kOk) return err;
    if (fits && keepTemp(n.target, std::move(image), temp, true)) {
      dropTemp(n);
      n.kind = Entry::Replace;
      n.temp = temp;
      fd = -1;
      heldTemp = temp;
      return kOk;
    }
    if (int err = makeTemp(n.target, temp, tfd); err != kOk) return err;
    int err = kOk;
    if (copyOld) {
      if (!n.temp.empty()) err = copyInto(n.temp, -1, tfd, n.target);
      if (err == kOk && n.temp.empty() && n.kind != Entry::Delete)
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
    const OpenTemp* t = use(path, true);
    if (!t) return fail(hostPath, errno, detail::dosErrorFromErrno(errno, path));
    fd = t->fd;
    heldTemp = path;
    if (empty) shrink(path, 0);
    return kOk;
  };

  if (e && e->kind == Entry::Delete) return fresh(false);
  switch (m) {
  case OpenMode::Input:
    return kBadFileMode; // reads go through view()
  case OpenMode::Output:
    if (e && e->kind == Entry::Append) { // emptied: the appended bytes' temporary is all of it
      e->kind = Entry::Replace;
      e->baseSize = 0;
    }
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
        if (!keepTemp(hostPath, std::string(), temp, true)) {
          if (int err = makeTemp(hostPath, temp, fd); err != kOk) {
            entries_.erase(key);
            return err;
          }
          adoptFd(temp, fd, true);
        }
        n.temp = temp;
        heldTemp = temp;
        return kOk;
      }
    }
    return fresh(false);
  case OpenMode::Random:
    // (An append turned in place: a File still appending to it keeps writing into it.)
    if (e && e->kind == Entry::Append)
      if (int err = materialize(*e); err != kOk) return err;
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
    temp = e->temp;
    OpenTemp* t = use(temp, false);
    if (!t) return fail(hostPath, errno, detail::dosErrorFromErrno(errno, temp));
    if (!t->made && bytes.size() <= kImageMax &&
        imageBytes_ - t->charged + bytes.size() <= kImageBudget) { // still kept in memory
      t->image.assign(bytes);
      if (t->image.capacity() > 2 * t->image.size() + 4096) t->image.shrink_to_fit();
      t->size = static_cast<long>(bytes.size());
      charge(*t);
      return kOk;
    }
    if (int err = realize(temp); err != kOk) return err;
    // Written over from its start and cut to the new length when it is read or committed, not
    // emptied first: the file system then treats it as a file being replaced and writes it
    // out at once.
    fd = t->fd;
    dropImage(*t); // superseded whole
    struct stat st;
    if (::fstat(fd, &st) == 0) oldSize = st.st_size;
  } else if (keepTemp(hostPath, std::string(bytes), temp, false)) {
    replaceWith(hostPath, temp);
    return kOk;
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
  if (e.kind == Entry::Replace && !e.shared && !e.temp.empty() && use(e.temp, false)) {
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
  // Even beside it, the new name gets a temporary of its own name: recovery takes a rename only
  // from a temporary of its target.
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
  for (auto& [key, e] : entries_) {
    journal::Op op;
    op.target = e.target;
    op.base = e.kind == Entry::Append ? e.baseSize : 0; // (a file rewritten whole starts at 0)
    op.kind = e.kind == Entry::Delete ? 'D' : e.kind == Entry::Append ? 'X' : 'F';
    if (!journalSafe(op.target)) return fail(op.target + kUnsafeName, EINVAL, kBadFileName);
    // A file that another program changed during the run keeps its bytes: the append goes at
    // its end as it is now (after text added, or where an emptied file ends), so that the
    // journal says where, and a repeat finds it there.
    struct stat now;
    if (op.kind == 'X') op.base = ::stat(op.target.c_str(), &now) == 0 ? static_cast<long>(now.st_size) : 0;
    if (op.kind != 'D') {
      if (auto kept = fds_.find(e.temp); kept != fds_.end() && !kept->second.made) {
        op.bytes = kept->second.image; // in memory only: no file, no sync
        op.length = static_cast<long>(op.bytes.size());
        op.sum = journal::checksum(op.bytes);
      } else { // a file already: it is synced before the commit record and renamed or appended after
        op.kind = op.kind == 'F' ? 'R' : 'A';
        op.temp = e.temp;
        if (int err = settle(e.temp); err != kOk) return err;
        if (op.kind == 'A') // its length and sum let a repeat tell it from others' bytes
          if (int err = sumOf(op)) return fail(op.target, err, detail::dosErrorFromErrno(err));
      }
    }
    ops.push_back(op);
  }
  if (int err = checkRoom(ops); err != kOk) return err;
  // Temporaries that are files are given to the disk first: their writing overlaps the journal's.
  for (const journal::Op& op : ops) {
    if (op.temp.empty()) continue;
    if (auto kept = fds_.find(op.temp); kept != fds_.end() && kept->second.fd >= 0) {
      ::sync_file_range(kept->second.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    } else if (const int fd = ::open(op.temp.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
      ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      ::close(fd);
    }
  }
  // With temporaries that are files, they and the records go to the disk first and the commit
  // record after them; else the commit record comes in the same one write.
  const bool synced =
      std::any_of(ops.begin(), ops.end(), [](const journal::Op& op) { return !op.temp.empty(); });
  const std::string commitRecord = journal::record({"C", std::to_string(ops.size())});
  if (int err = writeCommit(ops, synced ? std::string() : commitRecord); err != kOk) return err;
  if (synced) {
    if (int err = syncTemps(ops); err != kOk) return err;
    if (int err = journalLine(commitRecord); err != kOk) return err;
  }
  // The journal, with its directory entry when no round before took it.
  {
    const int dirFd = synced ? -1 : journal::openForSync(detail::hostParent(journal_), true);
    if (!synced && dirFd < 0) return fail(journal_, errno, detail::dosErrorFromErrno(errno));
    std::vector<int> errs, fds = {journalFd_};
    if (dirFd >= 0) fds.push_back(dirFd);
    fs_.syncAll(fds, errs);
    if (dirFd >= 0) ::close(dirFd);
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
  const int err = journal::applyOps(ops, fs_, where, notes); // the images are still wanted
  closeFds();
  if (err) return fail(where, err, detail::dosErrorFromErrno(err));
  for (const std::string& t : temps_) ::unlink(t.c_str()); // superseded ones, if any are left
  // The journal says the run is on disk before it goes: one that a power loss brought back would
  // otherwise write its files again over what another program changed since (an emptied send
  // text, an edited pad). A failure leaves the journal, and the next open carries it out again.
  int fd = -1;
  int e = fs_.open(journal_, O_WRONLY | O_APPEND | O_CLOEXEC, 0, fd);
  if (e == 0) e = fs_.write(fd, journal::record({"K", std::to_string(ops.size())}));
  if (e == 0) e = fs_.fsync(fd);
  if (fd >= 0) ::close(fd);
  if (e == 0) e = fs_.unlink(journal_);
  if (e != 0) return fail(journal_, e, detail::dosErrorFromErrno(e));
  return kOk;
}

int Transaction::checkRoom(const std::vector<journal::Op>& ops) {
  // The files are written after the commit point; that they fit (the size limit, the free
  // space for their bytes, which the journal holds as well) is made sure of before it.
  struct rlimit lim;
  const bool limited = ::getrlimit(RLIMIT_FSIZE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY;
  std::map<dev_t, std::pair<unsigned long long, std::string>> need; // file system -> bytes, a directory
  std::map<std::string, dev_t> devs;                                // directory -> its file system
  auto add = [&](const std::string& dir, unsigned long long bytes) {
    auto [known, added] = devs.try_emplace(dir);
    if (added) {
      struct stat st;
      if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0) {
        devs.erase(known);
        return;
      }
      known->second = st.st_dev;
    }
    auto& [sum, where] = need[known->second];
    sum += bytes;
    if (where.empty()) where = dir;
  };
  for (const journal::Op& op : ops) {
    if (op.kind == 'D' || op.kind == 'R') continue; // a rename takes no room
    const auto length = static_cast<unsigned long long>(op.length);
    if (limited &&
        static_cast<unsigned long long>(op.base) + length > static_cast<unsigned long long>(lim.rlim_cur))
      return fail(op.target, EFBIG, kDiskFull);
    add(detail::hostParent(op.target), length);
    if (op.kind != 'A') add(detail::hostParent(journal_), length); // its bytes in the journal too
  }
  for (const auto& [dev, want] : need) {
    struct statvfs vfs;
    if (::statvfs(want.second.empty() ? "." : want.second.c_str(), &vfs) == 0 &&
        static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize < want.first + 64 * 1024)
      return fail(want.second, ENOSPC, kDiskFull);
  }
  return kOk;
}

int Transaction::writeCommit(const std::vector<journal::Op>& ops, const std::string& last) {
  // Written in pieces of this size; the one sync after them is what costs.
  constexpr size_t kPiece = 1024 * 1024;
  std::string out;
  auto flush = [&]() -> int {
    const int err = out.empty() ? kOk : journalLine(out);
    out.clear();
    return err;
  };
  for (const journal::Op& op : ops) {
    std::vector<std::string> fields = {std::string(1, op.kind), detail::hostName(op.target)};
    if (!op.temp.empty()) {
      // A record names a file by its directory and plain name; the temporary lies beside it.
      if (detail::hostParent(op.temp) != detail::hostParent(op.target))
        return fail(op.target, EXDEV, kAccessError);
      fields.push_back(detail::hostName(op.temp));
    }
    if (op.kind == 'X' || op.kind == 'A') fields.push_back(std::to_string(op.base));
    if (op.kind != 'D' && op.kind != 'R')
      fields.insert(fields.end(), {std::to_string(op.length), std::to_string(op.sum)});
    out += fileRecord(fields, op.target);
    if (op.kind != 'F' && op.kind != 'X') continue;
    if (out.size() + op.bytes.size() <= kPiece) {
      out += op.bytes;
    } else { // a big one goes as it is, not through the buffer
      if (int err = flush(); err != kOk) return err;
      if (int err = journalLine(op.bytes); err != kOk) return err;
    }
    if (out.size() >= kPiece)
      if (int err = flush(); err != kOk) return err;
  }
  out += last;
  return flush();
}

int Transaction::syncTemps(const std::vector<journal::Op>& ops) {
  // Temporaries that are files already hold their bytes: they, their names and the journal so
  // far reach the disk before the commit record is written, which then says they are the net's.
  std::vector<std::string> files;
  std::set<std::string> dirs;
  for (const journal::Op& op : ops)
    if (!op.temp.empty()) {
      files.push_back(op.temp);
      dirs.insert(detail::hostParent(op.temp));
    }
  if (files.empty()) return kOk;
  files.push_back(journal_);
  dirs.insert(detail::hostParent(journal_));
  closeFds(true); // each is opened for its sync only; the images are the rest of the commit
  std::string where;
  if (int err = journal::syncTouched(fs_, files, {dirs.begin(), dirs.end()}, where))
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
