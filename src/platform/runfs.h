// The file-system calls of a run — its staging, its commit and recovery — made through one
// boundary that the fault plan watches: an injected failure is the call failing, an injected
// kill comes instead of the call, and each is counted where the call is made.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace zelk::platform {

// Makes the N-th file operation of a kind fail with an errno or end the process there, for
// tests that prove every interrupted run can be recovered.
enum class FaultOp { Write, Rename, Sync, Create };

class FaultPlan {
public:
  // "KIND:N:ACTION": KIND any|write|rename|sync|create, N from 1, ACTION an errno number or
  // "kill". False (plan unchanged) when the text is not of that form.
  bool parse(std::string_view text);
  // The plan of ZELK_FAULT; none when unset or malformed.
  static std::shared_ptr<FaultPlan> fromEnvironment();
  // Counts one operation: 0 to go on, else the errno it fails with; may end the process.
  int hit(FaultOp op);
  // Operations counted so far (of the plan's kind).
  long counted() const { return count_; }

private:
  bool any_ = true;
  FaultOp kind_ = FaultOp::Write;
  long at_ = 0;
  int error_ = 0; // 0 = kill
  long count_ = 0;
  std::vector<std::string> split(std::string_view text) const;
};

// Reads n bytes at offset, fewer at the file's end: how many, or -1 with errno. (Reads are no
// operation of a fault plan's.)
long preadAll(int fd, char* buf, size_t n, off_t offset);

// Each call returns 0 or the errno; without a plan it is the plain system call.
class RunFs {
public:
  explicit RunFs(FaultPlan* plan = nullptr) : plan_(plan) {}
  // A Create when flags hold O_CREAT, else no operation of the plan's.
  int open(const std::string& path, int flags, mode_t mode, int& fd);
  int write(int fd, std::string_view bytes);                  // Write: all of them
  int pwrite(int fd, std::string_view bytes, off_t offset);   // Write: all of them, at offset
  int rename(const std::string& from, const std::string& to); // Rename
  int unlink(const std::string& path);                        // Rename (a missing file is 0)
  int fsync(int fd);                                          // Sync
  int syncFileSystem(int fd); // Sync: every file and directory of fd's file system
  // Syncs fds together (from several threads); each is one Sync, counted in order before any
  // is synced. errs[i] becomes the errno of fds[i] (0 when it is on disk).
  void syncAll(const std::vector<int>& fds, std::vector<int>& errs);
  // Counts an operation that is made elsewhere (a File's write of a staged file).
  int hit(FaultOp op) { return plan_ ? plan_->hit(op) : 0; }

private:
  FaultPlan* plan_;
};

} // namespace zelk::platform
