// The download-history check: the terminal programs' histories and the download record files
// of every net are gathered into an index, and the board lists of the chosen nets get the
// handled flag for every file found there.
#pragma once
#include "screen/screen.h"
#include "startup/context.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The progress of one file at column 60 of the row the output stands on: the position, "/"
// and the total, sent to the terminal. Drawn every kEvery steps and at the end only: the
// figures in between would flash by unread and cost more to draw than the work they count.
class Progress {
public:
  Progress(Screen& scr, long total) : scr_(scr), total_(total) {}
  void step(long done) {
    done_ = done;
    if (++steps_ % kEvery == 0) show();
  }
  // The last step's figures, when there was one.
  void finish() {
    if (steps_ % kEvery != 0) show();
  }

private:
  void show();
  static constexpr long kEvery = 1024;
  Screen& scr_;
  long total_;
  long done_ = 0, steps_ = 0;
};

// The size as the index keeps it: what its decimal text (an integer without blanks, a fraction
// with its point) reads back as, so that a fraction compares the same however it was reached.
double StoredSize(double size);

// The history index: every downloaded file by its name, ASCII letters upper-cased, with the
// sizes it was seen with. It lives in memory for one check.
class HistoryIndex {
public:
  explicit HistoryIndex(Context& ctx);

  // Adds the downloads of one terminal history; "NONE" (any case) is no source. False when
  // the history was named but could not be read (its message is on the screen).
  bool indexHistoryFile(std::string_view path, HistoryKind kind);
  // Adds every line of one download record file.
  void indexDwnFile(std::string_view path);
  // Adds one download; one without a name could never be found and is not kept.
  void add(const Download& d);
  // Whether the index holds a file of that name (ASCII case ignored) whose size differs by
  // less than 20.
  bool lookUp(std::string_view name, double size);
  // lookUp for each file, in order: many at once cost less than one at a time.
  std::vector<bool> lookUpAll(const std::vector<Download>& files);

private:
  // One name: its key (the name with ASCII letters upper-cased) and where its sizes lie in
  // sizes_ once grouped. A key of up to 12 bytes (every name field) is held in place.
  struct Name {
    std::uint64_t hash;
    std::uint32_t sizesAt = 0, sizeCount = 0;
    std::uint32_t keyLength;
    char key[12]; // the key, or its offset in longKeys_
  };
  std::string_view keyOf(const Name& n) const;
  // The slot of key in slots_: the one holding it, or the empty one where it belongs.
  size_t slotOf(std::string_view key, std::uint64_t hash) const;
  // Groups the sizes by name, each group sorted, after additions.
  void group();
  // Puts the pending additions into the table.
  void flush();
  // Makes room in the table for one more name than it and the pending ones hold.
  void makeRoom();

  Context& ctx_;
  // Flat arrays rather than a node per name: an index of a few hundred thousand downloads
  // costs a few cache misses per line and a few megabytes.
  std::vector<Name> names_;
  std::string longKeys_;
  std::vector<std::uint32_t> slots_;                    // open addressing: the name's number + 1; 0 is empty
  std::vector<std::pair<std::uint32_t, double>> added_; // name number, size; not yet grouped
  // Additions are put into the table some at a time, their slots fetched from memory first:
  // the table is too large for the caches, and a miss per name would cost more than the rest.
  struct Pending {
    std::string key;
    std::uint64_t hash;
    double size;
  };
  std::vector<Pending> pending_;
  std::vector<double> sizes_;
};

// MAKE_DIR of a net read from ZELK.CFG, made a directory prefix; nullopt when the net's
// section does not give one.
std::optional<std::string> ReadNetMakeDir(Context& ctx, std::string_view header);

// The whole check, started by "?" in the net menu.
void CheckDownloadHistory(Context& ctx);

} // namespace zelk::dlcheck
