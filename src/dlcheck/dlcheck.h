// The download-history check: the terminal programs' histories and the download record files
// of every net are gathered into an index, and the board lists of the chosen nets get the
// handled flag for every file found there.
#pragma once
#include "startup/context.h"

#include <optional>
#include <string>
#include <string_view>

namespace zelk::dlcheck {

enum class HistoryKind { KTX, WTERM, AirCraft };

// One downloaded file as the index records it.
struct Download {
  std::string name; // blanks removed, letter case as the source spells it
  double size = 0;
};

// The numeric value of a text read from its start (leading blanks skipped) up to the first
// character that cannot belong to a decimal number: "123 KB" gives 123, "" gives 0.
double ValueOf(std::string_view text);

// The download that one line of a terminal history records; nullopt when the line is not a
// download.
std::optional<Download> ParseHistoryLine(std::string_view line, HistoryKind kind);
// The file of one download record line (a board list entry, trailing blanks removed) or one
// board list record: name from columns 6-17, size from columns 19-25.
Download ParseFileLine(std::string_view line);

// The index line of a download: the name in double quotes, a comma, the size.
std::string EntryLine(const Download& d);
// The size as the index writes it: an integer without blanks, a fraction with its point.
std::string SizeText(double size);
// The bucket file name of a file name: its first character, ASCII letters upper-cased. A
// first character that could not stand as a file name of its own (punctuation, a path or
// wildcard character, a control or stray byte) is written as "_" and its bytes in hex.
std::string BucketName(std::string_view fileName);

// The history index in its work directory. While it exists the process's temporary directory
// is the work directory; remove() (or the destructor) deletes the index and gives the old
// temporary directory back.
class HistoryIndex {
public:
  explicit HistoryIndex(Context& ctx);
  ~HistoryIndex();
  HistoryIndex(const HistoryIndex&) = delete;
  HistoryIndex& operator=(const HistoryIndex&) = delete;

  // Makes the work directory the temporary directory and empties it. False when it cannot
  // be made (the DOS error number is in the last-error number).
  bool prepare();
  // Appends the downloads of one terminal history; "NONE" (any case) is no source. False
  // when the history was named but could not be read (its message is on the screen).
  bool indexHistoryFile(std::string_view path, HistoryKind kind);
  // Appends every line of one download record file.
  void indexDwnFile(std::string_view path);
  // Whether the index holds a file of that name (ASCII case ignored) whose size differs by
  // less than 20.
  bool lookUp(std::string_view name, double size) const;
  void remove();

  const std::string& workDirectory() const { return workDir_; }

private:
  void append(const Download& d);

  Context& ctx_;
  std::string workDir_;
  std::string savedTempDir_;
  bool active_ = false;
};

// The work directory of the check: "ZELK_CHK\" in the user's private scratch directory.
std::string WorkDirectory();

// MAKE_DIR of a net read from ZELK.CFG, made a directory prefix; nullopt when the net's
// section does not give one.
std::optional<std::string> ReadNetMakeDir(Context& ctx, std::string_view header);

// The whole check, started by "?" in the net menu.
void CheckDownloadHistory(Context& ctx);

} // namespace zelk::dlcheck
