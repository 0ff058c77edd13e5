// The floor of a cut that commits with one journal write: read the captured log once, then
// put every final file's bytes into one journal file that is already allocated and written
// (reused from run to run), with one fdatasync as the commit point. Nothing of zelk's code.
//   journal_floor --pack DB IMAGE         the files of DB (a database a cut left) as one image:
//                                         per file "path TAB size LF" and its bytes
//   journal_floor --prepare JOURNAL BYTES a journal of BYTES zeros, synced with its directory
//   journal_floor LOG OFFSET IMAGE JOURNAL the timed part: LOG read from OFFSET to its end
//                                         (lines counted), IMAGE into JOURNAL, one fdatasync
// The first two are set-up, done once before the clock starts; the third is meant to be timed
// as a whole process, beside the cut it stands for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool readAll(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  bytes.assign(ok ? static_cast<size_t>(st.st_size) : 0, '\0');
  size_t got = 0;
  while (ok && got < bytes.size()) {
    const ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
    ok = r > 0;
    if (ok) got += static_cast<size_t>(r);
  }
  return ::close(fd) == 0 && ok;
}

bool writeAt(int fd, const char* p, size_t n, off_t at) {
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, p, n, at);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return true;
}

bool syncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

int pack(const fs::path& db, const std::string& image) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(db, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path().lexically_relative(db));
  if (ec) {
    std::fprintf(stderr, "journal_floor: %s: %s\n", db.c_str(), ec.message().c_str());
    return 1;
  }
  std::sort(files.begin(), files.end());
  std::string out, bytes;
  for (const fs::path& f : files) {
    if (!readAll((db / f).string(), bytes)) return 1;
    out += f.string() + "\t" + std::to_string(bytes.size()) + "\n" + bytes;
  }
  const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || !writeAt(fd, out.data(), out.size(), 0) || ::close(fd) != 0) return 1;
  std::printf("%zu files, %zu bytes in %s\n", files.size(), out.size(), image.c_str());
  return 0;
}

// Written through once, so that the timed writes change no block map and the one fdatasync
// has only data to wait for.
int prepare(const std::string& journal, long bytes) {
  const int fd = ::open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 1;
  const std::string zeros(1 << 20, '\0');
  for (long at = 0; at < bytes; at += static_cast<long>(zeros.size()))
    if (!writeAt(fd, zeros.data(), std::min<size_t>(zeros.size(), static_cast<size_t>(bytes - at)), at))
      return 1;
  if (::fsync(fd) != 0 || ::close(fd) != 0) return 1;
  return syncPath(fs::path(journal).parent_path().string(), O_RDONLY | O_DIRECTORY) ? 0 : 1;
}

int commit(const std::string& log, long offset, const std::string& image, const std::string& journal) {
  long lines = 0;
  {
    const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    std::vector<char> buf(1 << 20);
    for (ssize_t n; (n = ::pread(fd, buf.data(), buf.size(), offset)) > 0; offset += n)
      for (const char *p = buf.data(), *end = p + n;
           (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
        ++lines;
    ::close(fd);
  }
  std::string bytes;
  if (!readAll(image, bytes)) return 1;
  // A header naming the image's size, as a journal's commit record would.
  const std::string head = "J\t" + std::to_string(bytes.size()) + "\n";
  const int fd = ::open(journal.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(head.size() + bytes.size())) {
    std::fprintf(stderr, "journal_floor: %s is smaller than the image\n", journal.c_str());
    return 1;
  }
  if (!writeAt(fd, head.data(), head.size(), 0) ||
      !writeAt(fd, bytes.data(), bytes.size(), static_cast<off_t>(head.size())) || ::fdatasync(fd) != 0 ||
      ::close(fd) != 0)
    return 1;
  std::printf("%ld lines read; %zu bytes journaled\n", lines, bytes.size());
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::string first = argc > 1 ? argv[1] : "";
  if (argc == 4 && first == "--pack") return pack(argv[2], argv[3]);
  if (argc == 4 && first == "--prepare") return prepare(argv[2], std::atol(argv[3]));
  if (argc == 5 && first[0] != '-') return commit(argv[1], std::atol(argv[2]), argv[3], argv[4]);
  std::fprintf(stderr, "usage: journal_floor --pack DB IMAGE\n"
                       "       journal_floor --prepare JOURNAL BYTES\n"
                       "       journal_floor LOG OFFSET IMAGE JOURNAL\n");
  return 2;
}
