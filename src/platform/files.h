// The file services of the DOS stand-in: DOS paths on a POSIX host.
//
// Every function that can fail with an expected file error returns its DOS error number
// (0 = success) and leaves its outputs untouched on failure. Callers store the number in the
// context's last-error number and skip the rest of their step. The number's type must be
// examined: a call that drops it does not build (a deliberate drop is cast to void, with why).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::platform {

class Transaction; // platform/txn.h: with one, changes are staged until its commit

// The expected DOS error numbers. (The formatter takes the attribute for a type name and glues
// the brace to it: the enum keeps its layout by hand.)
// clang-format off
enum [[nodiscard]] DosError : int {
  kOk = 0,
  kBadFileNumber = 52, // operation on a file that is not open
  kFileNotFound = 53,
  kBadFileMode = 54,
  kPastEnd = 62, // input past end of file
  kBadFileName = 64,
  kAccessError = 75, // path or file access error
  kPathNotFound = 76,
  // Not among the expected errors: a caller that meets one of these ends the program
  // (the fatal path) rather than skipping a step.
  kDeviceIoError = 57,
  kDiskFull = 61,        // also a file grown beyond the host's size limit
  kBadRecordNumber = 63, // record number below 1
  kTooManyFiles = 67,
};
// clang-format on

// An error number got as an int (from errno mapping or a caller's variable) as the type the
// file functions return.
constexpr DosError asDosError(int err) { return static_cast<DosError>(err); }

// True for the seven numbers that the error convention treats as expected outcomes.
constexpr bool isExpectedDosError(int err) {
  return err == kBadFileNumber || err == kFileNotFound || err == kBadFileMode || err == kPastEnd ||
         err == kBadFileName || err == kAccessError || err == kPathNotFound;
}

// ---- Paths -------------------------------------------------------------------------------
// DOS paths use "\" or "/" as separators and an optional drive letter. Drives map to host
// directories through ZELK_DRIVES="C=/home/me/dos/c;D=/mnt/d"; an unmapped A: is a private
// per-user scratch directory; other unmapped drives give 76. Paths without a drive are host
// paths, absolute or relative to the current directory. Names are Shift-JIS; on the host they
// are UTF-8. Lookup is case-insensitive component by component; new names are created as
// spelled.

// A separator of a DOS path; a kanji's trail byte 5Ch is none, so ask it of a character.
inline bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

// Re-reads ZELK_DRIVES (tests change it).
void reloadDriveMap();
// The drive letters (upper case) that ZELK_DRIVES maps.
std::vector<char> mappedDrives();
// True when the path names a drive letter that is neither mapped nor A:.
bool hasUnmappedDrive(std::string_view dosPath);

// Translates a DOS path to the existing host path, resolving each component without regard
// to case. When the last component does not exist, it is appended as spelled (converted to
// UTF-8), so the result can be used to create it; missing directories before it give 76.
DosError resolvePath(std::string_view dosPath, std::string& hostPath);

// ---- Open files ----------------------------------------------------------------------------
enum class OpenMode { Input, Output, Append, Random };

// One open file (RAII: closes on destruction). Text lines are written with CR LF and read
// without their CR LF or lone LF.
class File {
public:
  File();
  ~File();
  File(File&&) noexcept;
  File& operator=(File&&) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Input: the file must exist (53/76). Output: creates or truncates. Append: creates or
  // appends. Random: opens read/write, creating it when missing; recordLength > 0.
  // Under a transaction the file is read from, or written to, its staged copy; a failed write
  // also fails the transaction.
  DosError open(std::string_view dosPath, OpenMode mode, int recordLength = 0, Transaction* txn = nullptr);
  DosError close();
  bool isOpen() const;

  // Reads one line without its line end. 62 when nothing is left, 52 when not open. A Ctrl-Z
  // that is the file's last byte is the DOS end-of-file mark, not text.
  DosError readLine(std::string& line);
  // Input: the bytes read ahead and not yet taken, as they stand (refilled when none are
  // left); valid until the next read. 62 at the end. For readers that split lines themselves.
  DosError readChunk(std::string_view& chunk);
  // True when every byte has been read (the DOS EOF function).
  bool atEnd() const;

  DosError write(std::string_view bytes);    // raw bytes at the current position
  DosError writeLine(std::string_view line); // line + CR LF

  // Random access: record n (1-based) at offset (n - 1) * recordLength. Reading past the end
  // gives blanks; writing past the end extends the file.
  DosError readRecord(long n, std::string& record);
  // Records first .. first + count - 1 in one read (blanks past the end).
  DosError readRecords(long first, long count, std::string& bytes);
  DosError writeRecord(long n, std::string_view record);
  // size / recordLength, rounded half up (a short last record counts from half a record).
  long recordCount() const;
  // Random mode: records written one after another are collected and written together (on a
  // read, a seek, a raw write, close, or every 64 KiB) instead of one system call each. For
  // bulk appends; the errors of a collected write come back from the call that writes it.
  void bufferWrites(bool on);

  long size() const;          // bytes
  long position() const;      // byte offset reached by reading or writing (append starts at the end)
  DosError seek(long offset); // absolute byte offset

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---- Whole files and directories ----------------------------------------------------------
// Size in bytes of an existing file.
// With a transaction, the whole-file functions below see (and make) its staged changes.
DosError fileSize(std::string_view dosPath, long& size, Transaction* txn = nullptr);
bool fileExists(std::string_view dosPath, Transaction* txn = nullptr);
bool directoryExists(std::string_view dosPath);
// Whole contents of a file.
DosError readWholeFile(std::string_view dosPath, std::string& bytes, Transaction* txn = nullptr);
// Every line of a text file (CR LF or LF ends), appended to lines.
DosError readTextLines(std::string_view dosPath, std::vector<std::string>& lines);
// Replaces (or creates) a file atomically: temporary file in the same directory, written and
// synced, then renamed over the original. On any write error the original is left as it was.
// Under a transaction: staged, unsynced, taking effect at its commit.
DosError writeFileAtomic(std::string_view dosPath, std::string_view bytes, Transaction* txn = nullptr);

// Deletes every file matching the pattern ("*" and "?" in the last component). No match, or
// a missing directory, is not an error; an unmapped drive is (76).
DosError deleteFiles(std::string_view dosPattern, Transaction* txn = nullptr);
// Renames a file; a missing source is not an error. An existing target is replaced.
DosError renameFile(std::string_view fromDos, std::string_view toDos, Transaction* txn = nullptr);
// Copies a file (the DOS "copy").
DosError copyFile(std::string_view fromDos, std::string_view toDos);
// Creating an existing directory is not an error.
DosError makeDirectory(std::string_view dosPath);
// Creates every prefix of path that ends just before a separator ("C:", "C:\A", "C:\A\B" for
// "C:\A\B\"). 0 when the directory part of path (up to its last separator) then exists, or
// path has none; else the error of the last level.
platform::DosError MakeDirChain(std::string_view path);

DosError removeDirectory(std::string_view dosPath);

// Streams a rewrite of a user's file: write into a temporary beside it, commit() renames it
// over the target. Destroyed without commit(), the temporary is removed and the target kept.
class AtomicFile {
public:
  AtomicFile();
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  // Under a transaction commit() stages the new contents (no sync, no rename yet).
  DosError open(std::string_view dosPath, Transaction* txn = nullptr);
  DosError write(std::string_view bytes);
  DosError writeLine(std::string_view line); // line + CR LF
  DosError commit();                         // sync + rename; reports any earlier write error
private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// ---- Messages ------------------------------------------------------------------------------
// The reason a DOS error number stands for, in words (Shift-JIS; "" for 0).
std::string dosErrorReason(int err);
// The host path a DOS path names, as the user finds it (Shift-JIS): resolved without regard to
// case, the missing rest as spelled.
std::string hostPathText(std::string_view dosPath);
// What failed, where, why: "what: host path (reason)". The one form of every message about a
// failed file operation.
std::string fileFailureText(std::string_view what, std::string_view dosPath, int err);

// ---- Directory search ---------------------------------------------------------------------
struct DirEntry {
  std::string name; // Shift-JIS, as the host spells it
  bool isDirectory = false;
  std::uint16_t dosDate = 0; // (year - 1980) << 9 | month << 5 | day, local time
  std::uint16_t dosTime = 0; // hour << 11 | minute << 5 | second / 2 ... see packDosTime
  std::int64_t size = 0;
  std::int64_t mtime = 0; // seconds since the epoch
};

constexpr std::uint16_t packDosDate(int year, int month, int day) {
  int y = year < 1980 ? 0 : (year > 2107 ? 127 : year - 1980);
  return static_cast<std::uint16_t>((y << 9) | (month << 5) | day);
}
// Whole seconds are kept in the low five bits as seconds / 2 (the DOS layout); the exact
// second is in DirEntry::mtime.
constexpr std::uint16_t packDosTime(int hour, int minute, int second) {
  return static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// Lists the entries matching a DOS pattern ("*" and "?" in the last component, DOS
// semantics, case-insensitive), plain files and subdirectories, sorted by name (the host's
// directory order is arbitrary). Dot names count as hidden and are left out. No match gives
// 53 (missing directory 76).
DosError findFiles(std::string_view dosPattern, std::vector<DirEntry>& entries);
// Free bytes on the drive holding the path.
DosError freeSpace(std::string_view dosPath, std::int64_t& bytes);

// DOS pattern match of one name, ignoring ASCII case. Base and extension (split at the last
// dot) match separately: "*" matches the rest of its field, "?" one character or nothing at
// the field's end; a pattern without a dot matches only names without one, and "*.*" matches
// every name.
bool matchDosPattern(std::string_view pattern, std::string_view name);

} // namespace zelk::platform
