// The floor a crash-safe cut works against: read the captured log once (counting lines), then
// write the database a cut of it produced, the cheapest crash-safe way: every file as a
// temporary beside its place, their data synced together (write-back started for all, then
// waited for file by file), every rename, the directories synced, then the state file. (A
// syncfs would be one call, but on a shared disk it waits for everyone else's data too.)
//   write_limit LOG FINAL_DB TARGET_DB
// FINAL_DB is a database as a cut left it (read before the clock starts); TARGET_DB must not
// exist. Prints the seconds of the read and of the write on one line.
//
// The floor of a resume, whose only changes are the state files and a few lines appended to
// the cut-out log:
//   write_limit --resume LOG DB APPEND_BYTES
// reads DB/ZELK.DAT (its second line is how far LOG was read), reads LOG from there to its end
// counting lines, and makes the changes the cheapest crash-safe way there is: first an undo
// note (the cut-out log's old size) and the new ZELK.DAT and ZELK.BAK as temporaries, synced
// together with their directory; then APPEND_BYTES appended to DB/ZELK_LOG.TXT in place and
// the temporaries renamed, the log and the directory synced together; then the note removed.
// Two rounds of syncs; recovery would cut the log back to the noted size unless ZELK.DAT is
// the new one. Meant to be timed as a whole process, beside the cut it stands for.
#include "netdb/netdb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct FinalFile {
  fs::path relative;
  std::string bytes;
};

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool syncPath(const fs::path& p, int flags = O_RDONLY) {
  int fd = ::open(p.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fdatasync(fd) == 0;
  ::close(fd);
  return ok;
}

// Writes a new file and starts its write-back without waiting for it.
bool writeFile(const fs::path& p, const std::string& bytes) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  return ::close(fd) == 0 && done == bytes.size();
}

double secondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Syncs every path at once from its own thread, so that the file system commits them together.
bool syncTogether(const std::vector<std::pair<fs::path, int>>& paths) {
  std::vector<char> ok(paths.size(), 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < paths.size(); ++i)
    threads.emplace_back([&, i] { ok[i] = syncPath(paths[i].first, paths[i].second); });
  for (std::thread& t : threads) t.join();
  return std::find(ok.begin(), ok.end(), 0) == ok.end();
}

int resume(const fs::path& log, const fs::path& db, long appendBytes) {
  namespace netdb = zelk::netdb;
  const fs::path dat = db / netdb::kCutStateFile, bak = db / netdb::kCutStateBackup,
                 cutLog = db / netdb::kCutLogFile;
  const std::string state = readAll(dat);
  const size_t lineEnd = state.find('\n');
  if (lineEnd == std::string::npos) return 1;
  const long from = std::strtol(state.c_str() + lineEnd + 1, nullptr, 10);
  long lines = 0, size = from;
  {
    const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    std::vector<char> buf(64 * 1024);
    for (ssize_t n; (n = ::pread(fd, buf.data(), buf.size(), size)) > 0; size += n)
      lines += std::count(buf.begin(), buf.begin() + n, '\n');
    ::close(fd);
  }
  std::string next = state;
  next.replace(lineEnd + 2, state.find('\r', lineEnd + 1) - lineEnd - 2, std::to_string(size) + " ");

  struct stat st;
  const long oldSize = ::stat(cutLog.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
  const fs::path note = db / ".undo.tmp", datTemp = db / ("." + dat.filename().string() + ".tmp"),
                 bakTemp = db / ("." + bak.filename().string() + ".tmp");
  if (!writeFile(note, std::to_string(oldSize) + "\n" + next) || !writeFile(bakTemp, state) ||
      !writeFile(datTemp, next) || !syncTogether({{note, O_RDONLY}, {bakTemp, O_RDONLY}, {datTemp, O_RDONLY},
                                                  {db, O_RDONLY | O_DIRECTORY}}))
    return 1;
  const int fd = ::open(cutLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const std::string text(static_cast<size_t>(appendBytes), '-');
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::close(fd) != 0)
    return 1;
  fs::rename(bakTemp, bak);
  fs::rename(datTemp, dat);
  if (!syncTogether({{cutLog, O_RDONLY}, {db, O_RDONLY | O_DIRECTORY}})) return 1;
  fs::remove(note);
  std::printf("%ld lines read from %ld; 3 files changed\n", lines, from);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--resume") return resume(argv[2], argv[3], std::atol(argv[4]));
  if (argc != 4) {
    std::cerr << "usage: write_limit LOG FINAL_DB TARGET_DB\n       write_limit --resume LOG DB APPEND_BYTES\n";
    return 2;
  }
  const fs::path log = argv[1], source = argv[2], target = argv[3];
  const std::string stateName = zelk::netdb::kCutStateFile;

  std::vector<FinalFile> files;
  std::vector<fs::path> dirs;
  std::string state;
  for (const auto& e : fs::recursive_directory_iterator(source)) {
    fs::path rel = fs::relative(e.path(), source);
    if (e.is_directory()) dirs.push_back(rel);
    else if (rel == stateName) state = readAll(e.path());
    else if (e.is_regular_file()) files.push_back({rel, readAll(e.path())});
  }

  const auto t0 = std::chrono::steady_clock::now();
  long lines = 0;
  {
    std::ifstream in(log, std::ios::binary);
    std::vector<char> buf(1 << 20);
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
      const char* p = buf.data();
      const char* end = p + in.gcount();
      while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
        ++lines;
        ++p;
      }
    }
  }
  const double readSeconds = secondsSince(t0);

  const auto t1 = std::chrono::steady_clock::now();
  fs::create_directories(target);
  for (const fs::path& d : dirs) fs::create_directories(target / d);
  auto temporary = [&](const FinalFile& f) {
    return target / f.relative.parent_path() / ("." + f.relative.filename().string() + ".tmp");
  };
  for (const FinalFile& f : files)
    if (!writeFile(temporary(f), f.bytes)) return 1;
  for (const FinalFile& f : files)
    if (!syncPath(temporary(f))) return 1;
  for (const FinalFile& f : files) fs::rename(temporary(f), target / f.relative);
  dirs.push_back(fs::path());
  for (const fs::path& d : dirs)
    if (!syncPath(target / d, O_RDONLY | O_DIRECTORY)) return 1;
  const fs::path stateTemp = target / ("." + stateName + ".tmp");
  if (!writeFile(stateTemp, state) || !syncPath(stateTemp)) return 1;
  fs::rename(stateTemp, target / stateName);
  if (!syncPath(target, O_RDONLY | O_DIRECTORY)) return 1;

  std::printf("%ld lines read in %.3f s; %zu files written in %.3f s\n", lines, readSeconds,
              files.size() + 1, secondsSince(t1));
  return 0;
}
