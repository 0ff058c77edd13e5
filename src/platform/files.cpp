// Open files: sequential text input and output, append, and fixed-length record access.
#include "platform/files.h"

#include "platform/dospath.h"
#include "platform/runfs.h"
#include "platform/txn.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {
namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr char kDosEof = 0x1A; // Ctrl-Z that DOS editors leave at the end of a text file

int errnoResult(const std::string& hostPath) { return detail::dosErrorFromErrno(errno, hostPath); }

// Writes all of bytes at offset (or at the current position when offset < 0). Under a
// transaction the write is counted for fault injection and a failure fails the transaction.
int writeAll(int fd, const char* data, size_t n, off_t offset, Transaction* txn = nullptr,
             const std::string& target = std::string()) {
  if (txn && n > 0) {
    if (int e = txn->fault(FaultOp::Write)) return txn->fail(target, e, detail::dosErrorFromErrno(e));
  }
  RunFs plain; // the transaction's fault is counted above
  const std::string_view bytes(data, n);
  const int e = offset >= 0 ? plain.pwrite(fd, bytes, offset) : plain.write(fd, bytes);
  if (e == 0) return kOk;
  const int dos = detail::dosErrorFromErrno(e);
  return txn ? txn->fail(target, e, dos) : dos;
}

// Resolves a DOS path and opens the host file that is not a directory; fd and st describe it.
// Under a transaction the staged copy is opened (mode says how: OpenMode as int, -1 = input);
// a write mode borrows the transaction's descriptor and held (given with it) names its temporary.
int openRegular(std::string_view dosPath, int flags, std::string& host, int& fd, struct stat& st,
                Transaction* txn = nullptr, int mode = -1, std::string* held = nullptr) {
  if (int err = detail::resolveIn(txn, dosPath, host); err != kOk) return err;
  std::string readPath = host;
  if (txn) {
    if (held && mode == static_cast<int>(OpenMode::Input)) {
      // A file the run keeps in memory is read there, as it is at each read.
      if (std::string kept = txn->holdKept(host); !kept.empty()) {
        *held = std::move(kept);
        st = {};
        st.st_mode = S_IFREG;
        st.st_size = static_cast<off_t>(*txn->heldSize(*held));
        return kOk;
      }
    }
    if (mode < 0 || mode == static_cast<int>(OpenMode::Input)) {
      if (txn->view(host, readPath) == Transaction::View::Deleted)
        return detail::dosErrorFromErrno(ENOENT, host);
    } else {
      if (int err = txn->writeTarget(host); err != kOk) return err;
      if (int err = txn->borrowStaged(host, mode, fd, *held); err != kOk) return err;
      if (const long* size = txn->heldSize(*held)) {
        st = {}; // a staged file: a regular one, of the size the run keeps
        st.st_mode = S_IFREG;
        st.st_size = static_cast<off_t>(*size);
        return kOk;
      }
      if (::fstat(fd, &st) != 0) {
        txn->releaseStaged(*held);
        fd = -1;
        return kAccessError;
      }
      return kOk;
    }
  }
  fd = ::open(readPath.c_str(), flags, 0666);
  if (fd < 0) return errnoResult(host);
  if (flags & O_CREAT) detail::noteCreated(host);
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    fd = -1;
    return kAccessError;
  }
  return kOk;
}

} // namespace

struct File::Impl {
  int fd = -1;
  OpenMode mode = OpenMode::Input;
  long recordLength = 0;
  std::string hostPath;
  Transaction* txn = nullptr; // writes are staged in it and fail it
  // The transaction's temporary whose descriptor fd is: written at explicit offsets only (it
  // is shared), handed back instead of closed.
  std::string heldTemp;
  long* heldSize = nullptr; // its size, kept by the transaction for all who hold it

  // Input: buf[bufBegin, bufEnd) holds bytes read ahead; filePos is the offset after them;
  // dataEnd is where the text ends (before a trailing Ctrl-Z).
  std::string buf;
  size_t bufBegin = 0, bufEnd = 0;
  long filePos = 0;
  long dataEnd = 0;
  std::string lineScratch;

  // Output/Append: pending bytes not yet written; writePos is the file offset they go to.
  std::string pending;
  long writePos = 0;
  int writeError = kOk;

  // Random: the offset of the next raw write.
  long randomPos = 0;
  // Random with write-behind: records written in a row wait in rpending (starting at
  // rpendingOffset) until a read, a seek, a size query that needs the disk, or close.
  bool writeBehind = false;
  std::string rpending;
  long rpendingOffset = 0;

  ~Impl() { closeFd(); }

  // A write at offset (or, not borrowed, at the descriptor's position when offset < 0).
  int writeAt(const char* data, size_t n, long offset) {
    if (!heldTemp.empty() && heldSize)
      return txn->writeHeld(heldTemp, std::string_view(data, n), offset, hostPath);
    return writeAll(fd, data, n, offset, txn, hostPath);
  }

  long consumed() const { return filePos - static_cast<long>(bufEnd - bufBegin); }

  int flushRecords() {
    if (rpending.empty()) return kOk;
    int err = writeAt(rpending.data(), rpending.size(), rpendingOffset);
    rpending.clear();
    return err;
  }

  int flush() {
    if (int err = flushRecords(); err != kOk) return err;
    if (writeError != kOk || pending.empty()) return writeError;
    off_t at = -1; // the descriptor's own position (or the end, appending)
    if (!heldTemp.empty()) {
      struct stat st;
      at = writePos;
      if (mode == OpenMode::Append) // after whatever another File appended meanwhile
        at = heldSize ? *heldSize : ::fstat(fd, &st) == 0 ? st.st_size : writePos;
    }
    writeError = writeAt(pending.data(), pending.size(), at);
    if (writeError == kOk)
      writePos = (at >= 0 ? static_cast<long>(at) : writePos) + static_cast<long>(pending.size());
    pending.clear();
    return writeError;
  }

  // Reads the next block; false at the end of the data (or on a read error, kept in err).
  bool refill(int& err) {
    bufBegin = bufEnd = 0;
    long want = std::min<long>(static_cast<long>(kBufferSize), dataEnd - filePos);
    if (want <= 0) return false;
    buf.resize(kBufferSize);
    for (;;) {
      ssize_t r = !heldTemp.empty() ? txn->readHeld(heldTemp, buf.data(), static_cast<size_t>(want), filePos)
                                    : ::pread(fd, buf.data(), static_cast<size_t>(want), filePos);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        err = errnoResult(hostPath);
        return false;
      }
      if (r == 0) { // the file shrank under us
        dataEnd = filePos;
        return false;
      }
      bufEnd = static_cast<size_t>(r);
      filePos += r;
      return true;
    }
  }

  int closeFd() {
    if (fd < 0 && heldTemp.empty()) return kOk; // a staged file kept in memory has no descriptor
    int err = flush();
    if (!heldTemp.empty()) {
      txn->releaseStaged(heldTemp);
      fd = -1;
      heldTemp.clear();
      heldSize = nullptr;
      return err;
    }
    if (::close(fd) != 0 && err == kOk) err = errnoResult(hostPath);
    fd = -1;
    return err;
  }

  long fileSize() const {
    struct stat st;
    long onDisk = heldSize ? *heldSize : ::fstat(fd, &st) != 0 ? 0 : static_cast<long>(st.st_size);
    return std::max(onDisk, rpendingOffset + static_cast<long>(rpending.size()));
  }
};

File::File() = default;
File::~File() = default;
File::File(File&&) noexcept = default;
File& File::operator=(File&&) noexcept = default;

DosError File::open(std::string_view dosPath, OpenMode mode, int recordLength, Transaction* txn) {
  // A file still open is closed first; its last collected writes failing is this call's error.
  if (impl_)
    if (DosError err = close(); err != kOk) return err;
  if (mode == OpenMode::Random && recordLength <= 0) return kBadFileMode;
  int flags = O_CLOEXEC;
  switch (mode) {
  case OpenMode::Input:
    flags |= O_RDONLY;
    break;
  case OpenMode::Output:
    flags |= O_WRONLY | O_CREAT | O_TRUNC;
    break;
  case OpenMode::Append:
    flags |= O_WRONLY | O_CREAT | O_APPEND;
    break;
  case OpenMode::Random:
    flags |= O_RDWR | O_CREAT;
    break;
  }
  std::string host, held;
  int fd = -1;
  struct stat st;
  if (int err = openRegular(dosPath, flags, host, fd, st, txn, static_cast<int>(mode), &held); err != kOk)
    return asDosError(err);

  auto impl = std::make_unique<Impl>();
  impl->heldTemp = std::move(held);
  const long size = static_cast<long>(st.st_size); // a borrowed one's: the size the run keeps
  if (!impl->heldTemp.empty()) impl->heldSize = txn->heldSize(impl->heldTemp);
  impl->fd = fd;
  impl->txn = txn;
  impl->mode = mode;
  impl->recordLength = recordLength;
  impl->hostPath = std::move(host);
  if (mode == OpenMode::Input) {
    impl->dataEnd = size;
    char last = 0;
    const long got = size <= 0                 ? 0
                     : !impl->heldTemp.empty() ? txn->readHeld(impl->heldTemp, &last, 1, size - 1)
                                               : ::pread(fd, &last, 1, size - 1);
    if (got == 1 && last == kDosEof) impl->dataEnd = size - 1;
  } else if (mode == OpenMode::Append) {
    impl->writePos = size;
  }
  impl_ = std::move(impl);
  return kOk;
}

DosError File::close() {
  if (!impl_) return kBadFileNumber;
  int err = impl_->closeFd();
  impl_.reset();
  return asDosError(err);
}

bool File::isOpen() const { return impl_ != nullptr; }

DosError File::readLine(std::string& line) {
  if (!impl_) return kBadFileNumber;
  Impl& f = *impl_;
  if (f.mode != OpenMode::Input) return kBadFileMode;
  if (atEnd()) return kPastEnd;
  // The line is built in a scratch buffer that swaps with the caller's string: a read loop
  // reuses the same two buffers instead of allocating for every line.
  std::string& text = f.lineScratch;
  text.clear();
  int err = kOk;
  for (;;) {
    if (f.bufBegin == f.bufEnd && !f.refill(err)) break;
    const char* begin = f.buf.data() + f.bufBegin;
    const char* end = f.buf.data() + f.bufEnd;
    const char* nl = static_cast<const char*>(std::memchr(begin, '\n', static_cast<size_t>(end - begin)));
    if (nl == nullptr) nl = end;
    text.append(begin, nl);
    if (nl != end) {
      f.bufBegin += static_cast<size_t>(nl - begin) + 1;
      break;
    }
    f.bufBegin = f.bufEnd;
  }
  if (err != kOk) return asDosError(err);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  line.swap(text);
  return kOk;
}

DosError File::readChunk(std::string_view& chunk) {
  if (!impl_) return kBadFileNumber;
  Impl& f = *impl_;
  if (f.mode != OpenMode::Input) return kBadFileMode;
  int err = kOk;
  if (f.bufBegin == f.bufEnd && !f.refill(err)) return asDosError(err != kOk ? err : kPastEnd);
  chunk = std::string_view(f.buf.data() + f.bufBegin, f.bufEnd - f.bufBegin);
  f.bufBegin = f.bufEnd;
  return kOk;
}

bool File::atEnd() const {
  if (!impl_) return true;
  const Impl& f = *impl_;
  if (f.mode == OpenMode::Input) return f.consumed() >= f.dataEnd;
  return position() >= size();
}

DosError File::write(std::string_view bytes) {
  if (!impl_) return kBadFileNumber;
  Impl& f = *impl_;
  switch (f.mode) {
  case OpenMode::Input:
    return kBadFileMode;
  case OpenMode::Random: {
    if (int err = f.flushRecords(); err != kOk) return asDosError(err);
    int err = f.writeAt(bytes.data(), bytes.size(), f.randomPos);
    if (err == kOk) f.randomPos += static_cast<long>(bytes.size());
    return asDosError(err);
  }
  default:
    if (f.writeError != kOk) return asDosError(f.writeError);
    f.pending.append(bytes);
    if (f.pending.size() >= kBufferSize) return asDosError(f.flush());
    return kOk;
  }
}

DosError File::writeLine(std::string_view line) {
  int err = write(line);
  return asDosError(err != kOk ? err : write("\r\n"));
}

DosError File::readRecord(long n, std::string& record) { return readRecords(n, 1, record); }

DosError File::readRecords(long first, long count, std::string& bytes) {
  if (!impl_) return kBadFileNumber;
  Impl& f = *impl_;
  if (f.mode != OpenMode::Random) return kBadFileMode;
  if (first < 1 || count < 0 || first > LONG_MAX / f.recordLength ||
      count > LONG_MAX / f.recordLength - first)
    return kBadRecordNumber;
  if (int err = f.flushRecords(); err != kOk) return asDosError(err);
  std::string buf(static_cast<size_t>(count * f.recordLength), ' ');
  off_t offset = static_cast<off_t>(first - 1) * f.recordLength;
  if (!f.heldTemp.empty() && f.heldSize) {
    // The run's own copy: what lies past its size reads as past the end.
    if (f.txn->readHeld(f.heldTemp, buf.data(), buf.size(), static_cast<long>(offset)) < 0)
      return asDosError(errnoResult(f.hostPath));
    bytes = std::move(buf);
    f.randomPos = offset + static_cast<off_t>(count * f.recordLength);
    return kOk;
  }
  // Past the end the rest stays blank.
  if (preadAll(f.fd, buf.data(), buf.size(), offset) < 0) return asDosError(errnoResult(f.hostPath));
  bytes = std::move(buf);
  f.randomPos = offset + static_cast<off_t>(count * f.recordLength);
  return kOk;
}

DosError File::writeRecord(long n, std::string_view record) {
  if (!impl_) return kBadFileNumber;
  Impl& f = *impl_;
  if (f.mode != OpenMode::Random) return kBadFileMode;
  if (n < 1 || n > LONG_MAX / f.recordLength) return kBadRecordNumber;
  std::string rec(record.substr(0, static_cast<size_t>(f.recordLength)));
  rec.resize(static_cast<size_t>(f.recordLength), ' ');
  long offset = (n - 1) * f.recordLength;
  if (f.writeBehind && !f.rpending.empty() &&
      offset == f.rpendingOffset + static_cast<long>(f.rpending.size())) {
    // The next record of a run: no gap is possible, nothing to ask the disk.
    f.rpending += rec;
    f.randomPos = offset + f.recordLength;
    return asDosError(f.rpending.size() >= kBufferSize ? f.flushRecords() : kOk);
  }
  if (int err = f.flushRecords(); err != kOk) return asDosError(err);
  long size = f.fileSize();
  if (offset > size) {
    // Fill a gap with blanks rather than the NULs a sparse write would leave.
    std::string blanks(std::min<long>(offset - size, static_cast<long>(kBufferSize)), ' ');
    for (long at = size; at < offset;) {
      size_t chunk = static_cast<size_t>(std::min<long>(offset - at, static_cast<long>(blanks.size())));
      int err = f.writeAt(blanks.data(), chunk, at);
      if (err != kOk) return asDosError(err);
      at += static_cast<long>(chunk);
    }
  }
  if (f.writeBehind) {
    f.rpendingOffset = offset;
    f.rpending = std::move(rec);
    f.randomPos = offset + f.recordLength;
    return kOk;
  }
  int err = f.writeAt(rec.data(), rec.size(), offset);
  if (err == kOk) f.randomPos = offset + f.recordLength;
  return asDosError(err);
}

void File::bufferWrites(bool on) {
  if (!impl_ || impl_->mode != OpenMode::Random) return;
  if (!on) impl_->flushRecords();
  impl_->writeBehind = on;
}

long File::recordCount() const {
  if (!impl_ || impl_->recordLength <= 0) return 0;
  long len = impl_->recordLength;
  return (2 * size() + len) / (2 * len);
}

long File::size() const {
  if (!impl_) return 0;
  const Impl& f = *impl_;
  long size = f.fileSize();
  if (f.mode == OpenMode::Output || f.mode == OpenMode::Append)
    size = std::max(size, f.writePos + static_cast<long>(f.pending.size()));
  return size;
}

long File::position() const {
  if (!impl_) return 0;
  const Impl& f = *impl_;
  switch (f.mode) {
  case OpenMode::Input:
    return f.consumed();
  case OpenMode::Random:
    return f.randomPos;
  default:
    return f.writePos + static_cast<long>(f.pending.size());
  }
}

DosError File::seek(long offset) {
  if (!impl_) return kBadFileNumber;
  Impl& f = *impl_;
  if (offset < 0) offset = 0;
  switch (f.mode) {
  case OpenMode::Input:
    f.bufBegin = f.bufEnd = 0;
    f.filePos = offset;
    return kOk;
  case OpenMode::Random:
    f.randomPos = offset;
    return kOk;
  case OpenMode::Append:
    return kBadFileMode; // appending always writes at the end
  case OpenMode::Output: {
    int err = f.flush();
    if (err != kOk) return asDosError(err);
    if (f.heldTemp.empty() && ::lseek(f.fd, offset, SEEK_SET) < 0) return asDosError(errnoResult(f.hostPath));
    f.writePos = offset;
    return kOk;
  }
  }
  return kBadFileMode;
}

// ---- Whole files -------------------------------------------------------------------------

DosError fileSize(std::string_view dosPath, long& size, Transaction* txn) {
  std::string host;
  int err = detail::resolveIn(txn, dosPath, host);
  if (err != kOk) return asDosError(err);
  if (txn && txn->keptSize(host, size)) return kOk;
  if (txn && txn->view(host, host) == Transaction::View::Deleted)
    return asDosError(detail::dosErrorFromErrno(ENOENT, host));
  struct stat st;
  if (::stat(host.c_str(), &st) != 0) return asDosError(errnoResult(host));
  if (S_ISDIR(st.st_mode)) return kAccessError;
  size = static_cast<long>(st.st_size);
  return kOk;
}

bool fileExists(std::string_view dosPath, Transaction* txn) {
  std::string host;
  struct stat st;
  if (detail::resolveIn(txn, dosPath, host) != kOk) return false;
  long size = 0;
  if (txn && txn->keptSize(host, size)) return true;
  if (txn && txn->view(host, host) == Transaction::View::Deleted) return false;
  return ::stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool directoryExists(std::string_view dosPath) {
  std::string host;
  struct stat st;
  return detail::resolve(dosPath, false, host) == kOk && ::stat(host.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

DosError readTextLines(std::string_view dosPath, std::vector<std::string>& lines) {
  File in;
  if (int err = in.open(dosPath, OpenMode::Input); err != kOk) return asDosError(err);
  std::string line;
  DosError err;
  while ((err = in.readLine(line)) == kOk) lines.push_back(line);
  return err == kPastEnd ? kOk : err; // a read that fails part-way is no whole text
}

DosError readWholeFile(std::string_view dosPath, std::string& bytes, Transaction* txn) {
  std::string host;
  if (txn && detail::resolveIn(txn, dosPath, host) == kOk)
    if (const std::string* kept = txn->keptBytes(host)) { // nothing to read from the disk
      bytes = *kept;
      return kOk;
    }
  int fd = -1;
  struct stat st;
  int err = openRegular(dosPath, O_RDONLY | O_CLOEXEC, host, fd, st, txn);
  if (err != kOk) return asDosError(err);
  std::string out;
  out.reserve(static_cast<size_t>(st.st_size));
  char buf[kBufferSize];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      err = errnoResult(host);
      ::close(fd);
      return asDosError(err);
    }
    if (r == 0) break;
    out.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  bytes = std::move(out);
  return kOk;
}

} // namespace zelk::platform
