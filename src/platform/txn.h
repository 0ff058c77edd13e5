// A run that changes many of a net's files at once, made all-or-nothing: every change goes to
// a temporary (kept in memory while it is small, else a file beside its target), and commit
// makes the whole set take effect through a journal that holds their new bytes
// (docs/transaction.md). The file services of files.h take an optional Transaction*; without
// one they act on the files directly, as before.
#pragma once
#include "platform/files.h"
#include "platform/journal.h"
#include "platform/runfs.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::platform {

// ---- Transaction ---------------------------------------------------------------------------
// The journal kept in a net's database directory while a run is under way.
inline constexpr std::string_view kJournalName = "ZELK.JNL";

class Transaction {
public:
  // Temporaries kept open for the run that no one holds, at most.
  static constexpr size_t kOpenTemps = 256;

  // dosDir: the directory that holds the journal (ends in a separator).
  explicit Transaction(std::string dosDir, FaultPlan* faults = nullptr);
  ~Transaction(); // without commit: rollback
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Starts the journal. A DOS error number; the transaction is then failed.
  int begin();
  // Makes every staged change take effect; on failure nothing has changed (or, after the
  // commit point, the next recoverJournal finishes it). A DOS error number.
  int commit();
  // Drops every staged change and removes the temporaries.
  void rollback();

  // The first failed write, create, rename or sync of a file the run changes.
  bool failed() const { return failErrno_ != 0 || failDos_ != 0; }
  // "path: reason" of that failure.
  std::string failureText() const;
  int failureError() const { return failDos_; }
  // The failure came after the commit point: the journal stays and recoverJournal (at the
  // next open of the net) finishes the run.
  bool failedAfterCommitPoint() const { return done_ && failed() && journalFd_ < 0 && committed_; }

  // ---- Used by the file layer -------------------------------------------------------------
  // resolvePath, remembered for the run: under the net's lock its files keep their names, and
  // the run's own changes are staged under the names they had.
  int resolve(std::string_view dosPath, std::string& hostPath);
  // Records a failure (the first one is kept); passes dosErr on.
  int fail(const std::string& hostPath, int err, int dosErr);
  // Counts an operation for the fault plan: 0 or the errno to fail with.
  int fault(FaultOp op);

  // What a read of hostPath sees: its staged contents, or the file itself.
  enum class View { Untouched, Staged, Deleted };
  View view(const std::string& hostPath, std::string& readPath);
  // A staged file kept in memory only (never made a file): its bytes, or nullptr. Valid until
  // the run next writes it.
  const std::string* keptBytes(const std::string& hostPath);
  // The size of a staged file kept in memory, or of a file appended to in memory (its old size
  // and the new bytes), without reading it: false when hostPath is neither.
  bool keptSize(const std::string& hostPath, long& size);
  // Such a file held for reading through readHeld (its temporary's name, handed back with
  // releaseStaged), or "" when hostPath is no such file.
  std::string holdKept(const std::string& hostPath);
  // The last byte hostPath holds as the run has made it, or -1 when it is empty or missing.
  // Unlike a read through view(), a staged append stays an append.
  int lastByte(const std::string& hostPath);
  // A host fd open on the staged contents of hostPath, prepared for an OpenMode other than
  // Input (given as its int): Output empties it, Append and Random keep what it holds. The
  // descriptor stays the transaction's, open for the run: the caller writes and reads it at
  // explicit offsets only and hands it back with releaseStaged(temp) instead of closing it.
  int borrowStaged(const std::string& hostPath, int mode, int& fd, std::string& temp);
  void releaseStaged(const std::string& temp);
  // The size of a borrowed temporary, kept by its borrowers: each write through the descriptor
  // raises it (nullptr when its size cannot be had). Valid while it is held.
  long* heldSize(const std::string& temp);
  // Writes and reads of a borrowed temporary (held, with its size known). A small one is kept
  // whole in memory while the run writes it; anyone who reads it by name, and the commit, get
  // it written out first. A write failure fails the run (named target); a read gives the
  // bytes got (none past the size) or -1 with errno.
  int writeHeld(const std::string& temp, std::string_view bytes, long offset, const std::string& target);
  long readHeld(const std::string& temp, char* buf, size_t n, long offset);
  // hostPath becomes the file a write of it changes (behind a link; the same one the run
  // staged it under before); kAccessError for a directory.
  int writeTarget(std::string& hostPath);
  // A new temporary beside hostPath, listed in the journal; fd open for writing.
  int makeTemp(const std::string& hostPath, std::string& temp, int& fd);
  // The temporary (from makeTemp) becomes the new contents of hostPath.
  void replaceWith(const std::string& hostPath, const std::string& temp);
  // bytes become the new contents of hostPath. A file rewritten again in the run keeps its
  // temporary, emptied and written anew, so each version costs no new file.
  int replaceWithBytes(const std::string& hostPath, std::string_view bytes);
  void remove(const std::string& hostPath);
  int rename(const std::string& fromHost, const std::string& toHost);
  // Host paths of staged files in a directory (for pattern deletes).
  std::vector<std::string> stagedIn(const std::string& hostDir) const;

private:
  struct Entry {
    enum Kind { Replace, Append, Delete } kind = Replace;
    std::string target;  // host path as it will be named
    std::string temp;    // Replace: new contents; Append: the bytes to append
    long baseSize = 0;   // Append: size of the target when first appended to
    bool shared = false; // temp is a hard link of another file: copy before writing
    std::string spare;   // Delete: the emptied temporary of the deleted contents, for a new one
  };
  std::string keyOf(const std::string& hostPath);
  Entry* find(const std::string& hostPath);
  // The temporaries' descriptors, kept open for the run so that a file written in many
  // sections is opened once; at most kOpenTemps of them that no one holds.
  struct OpenTemp {
    int fd = -1;
    int holders = 0;
    unsigned long used = 0;
    bool dropped = false; // unlinked while held: closed when let go
    long size = -1;       // -1: not known yet (asked of the file when wanted)
    // The file holds old bytes past size: a rewrite or an emptying is not cut down at once
    // (cutting a file that is being written makes the file system write it out), but before
    // anyone reads it by name, and at the commit.
    bool stale = false;
    // The whole contents while cached (size bytes); [dirtyFrom, dirtyTo) not yet written out.
    std::string image;
    bool cached = false;
    size_t charged = 0; // of imageBytes_
    long dirtyFrom = 0, dirtyTo = 0;
    // Opened by its name for reading: never kept in memory again, so such a reader sees later
    // writes. (A reader still open when the file is given shorter contents may read the old
    // bytes past the new end: the cut comes at the next opening by name or the commit.)
    bool readByName = false;
    // false: kept in memory only (cached, fd -1, no file yet); its bytes go into the journal at
    // the commit, and it becomes a file only when someone needs one (realize).
    bool made = true;
    std::string target; // the file it stands for
  };
  static constexpr size_t kImageMax = 256 * 1024;         // one file kept in memory
  static constexpr size_t kImageBudget = 4 * 1024 * 1024; // all of them, by the memory they take
  size_t imageBytes_ = 0;
  void charge(OpenTemp& t);                 // imageBytes_ follows the memory t's image takes
  int cacheImage(OpenTemp& t, size_t want); // want: the size it is about to have
  int makeRoom(size_t want);                // writes out images of made temporaries
  int writeOut(const std::string& temp, OpenTemp& t);
  void dropImage(OpenTemp& t);
  // The kept temporary temp (opened again when its descriptor was let go), or nullptr with errno.
  OpenTemp* use(const std::string& temp, bool hold);
  void adoptFd(const std::string& temp, int fd, bool hold);
  // With kOpenTemps descriptors of made temporaries open, closes the least recently used idle ones.
  void closeIdle();
  // A temporary of hostPath kept in memory only, holding image: false (nothing made) when it
  // does not fit the budget.
  bool keepTemp(const std::string& hostPath, std::string image, std::string& temp, bool hold);
  // Makes a temporary kept in memory a file (listed in the journal, its bytes written out).
  int realize(const std::string& temp);
  int createTemp(const std::string& hostPath, const std::string& temp, int& fd);
  // The contents e would have read as a whole file, into image; fits false when they are too
  // big to keep in memory (image then empty).
  int oldContents(const Entry& e, std::string& image, bool& fits);
  int contentsOf(const std::string& from, long limit, std::string& out, const std::string& forPath);
  size_t madeOpen_ = 0; // descriptors of made temporaries kept open
  using OpenTemps = std::map<std::string, OpenTemp>;
  // Closes a kept descriptor no one holds (the next one is returned); a held one is closed
  // when it is let go.
  OpenTemps::iterator letGo(OpenTemps::iterator it);
  void forgetFd(const std::string& temp);
  void closeFds(bool keepImages = false); // keepImages: those kept in memory only stay
  void shrink(const std::string& temp, long size);
  int settle(const std::string& temp);
  void unlinkTemp(const std::string& temp);
  int materialize(Entry& e);
  int copyInto(const std::string& from, long limit, int toFd, const std::string& toPath);
  int journalLine(std::string_view text);
  // A record naming the file hostPath by its directory's number (its P record first, once).
  int journalFile(const std::vector<std::string>& fields, const std::string& hostPath);
  std::string fileRecord(const std::vector<std::string>& fields, const std::string& hostPath);
  // The commit's records with every changed file's new bytes, written to the journal.
  int writeCommit(const std::vector<journal::Op>& ops, const std::string& last); // last: after them
  int checkRoom(const std::vector<journal::Op>& ops);
  int syncTemps(const std::vector<journal::Op>& ops);
  void dropTemp(Entry& e);

  std::string dosDir_;
  std::string journal_; // host path
  int journalFd_ = -1;
  bool begun_ = false;      // begin() found no journal: the first record makes it
  bool ownJournal_ = false; // this run created journal_: only then may it remove it
  bool named_ = false;      // the journal's first record, naming its tree, is written
  journal::Roots roots_;
  RunFs fs_; // every file-system call of the run's that the fault plan counts
  std::map<std::string, Entry> entries_;
  std::map<std::string, std::string> keys_;                  // host path -> its key, asked once per run
  std::map<std::string, std::string, std::less<>> resolved_; // DOS path -> host path
  OpenTemps fds_;                                            // by temporary
  unsigned long useClock_ = 0;
  std::vector<std::string> temps_; // every temporary made, for the rollback
  long nextTemp_ = 0;
  bool done_ = false;
  bool committed_ = false;
  int failErrno_ = 0, failDos_ = 0;
  std::string failPath_;
};

// Finishes or undoes the run left by a process that died: a committed journal is carried out,
// an unfinished one rolled back (its temporaries removed). report says what was done ("" when
// there was no journal; "committed" or "rolled back", then a line per append that went after
// text another program had added). A journal that is damaged, was written in another tree, or
// names a file outside dosDir and netDirs (the net's other directories) is refused: kAccessError,
// report says why, and nothing changes. Other DOS errors when it could not be dealt with.
int recoverJournal(std::string_view dosDir, std::string& report, const std::vector<std::string>& netDirs);

// ---- One process per net -------------------------------------------------------------------
// The lock file in a net's database directory.
inline constexpr std::string_view kLockName = "ZELK.LCK";

// An exclusive advisory lock, released by close or by the process's end (never left behind).
class DirLock {
public:
  // RemoveIfMade: a lock file this lock made is removed on release (for a one-off job that
  // leaves the directory as it found it); one it found stays.
  enum class LockFile { Keep, RemoveIfMade };
  DirLock() = default;
  explicit DirLock(LockFile use) : use_(use) {}
  ~DirLock();
  DirLock(const DirLock&) = delete;
  DirLock& operator=(const DirLock&) = delete;
  // Locks dosDir + lockName. 0 on success; kAccessError when another process holds it (holder
  // then names it: "zelk (pid 123)"); other DOS errors when the file cannot be made.
  int acquire(std::string_view dosDir, std::string_view program, std::string& holder,
              std::string_view lockName = kLockName);
  void release();
  bool held() const { return fd_ >= 0; }
  const std::string& dir() const { return dir_; }
  // True when held on the directory dosDir names (however it is spelled).
  bool covers(std::string_view dosDir) const;

private:
  LockFile use_ = LockFile::Keep;
  int fd_ = -1;
  bool made_ = false;             // the lock file was made by this lock
  std::string dir_, host_, name_; // as given; the lock file's host path; its name
};

// A file that grows past the process's size limit fails with an error instead of ending the
// process.
void ignoreFileSizeSignal();

// zelk's own temporaries that a process no longer running left in dosDir (a kill or a power
// loss during a rewrite or a run) are removed; removed gets their host paths. Other files, and
// the temporaries of a zelk still running, stay. Called with the net's lock held.
int removeLeftovers(std::string_view dosDir, std::vector<std::string>& removed);

namespace detail {
// The start of a temporary's path beside hostPath: ".NAME.zelk-PID-" in its directory, a dot
// name that the directory search leaves out; the caller adds a suffix of letters and digits.
std::string tempPrefix(const std::string& hostPath);
// The pid in a name that tempPrefix made (0 when it is none of those).
long tempOwner(std::string_view name);
// Whether name is one that tempPrefix made beside a file named target (plain names, no
// directory).
bool isTempOf(std::string_view name, std::string_view target);

// removeLeftovers in a host directory ("" is the current one).
int removeDeadTemps(const std::string& hostDir, std::vector<std::string>& removed);

// resolve (no wildcards), through the run's memory of it when txn is given.
int resolveIn(Transaction* txn, std::string_view dosPath, std::string& hostPath);
// The file a symbolic link at hostPath points to (hostPath itself when it is no link): a
// staged rewrite replaces that file and keeps the link.
std::string linkTarget(const std::string& hostPath);
} // namespace detail

} // namespace zelk::platform
