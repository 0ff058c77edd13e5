/*
 * Helpers that cut lines of a log section into columns and keep the database files' records in
 * memory while a run lasts. With a transaction, the ID table is opened once and shared by the
 * sections, its handles are mirrored in RunState::idHandles, and held board records collect
 * changes in memory until WriteHeld. Without one, each call works on a freshly opened file and
 * PutHeld writes at once. Hold has to succeed before the other held-record functions give
 * meaningful results. Record numbers are 1-based throughout, so record n lies at offset (n - 1)
 * times the record length.
 */
#include "logcut/records_cut.h"

#include "textutil/textutil.h"

namespace zelk::logcut {

bool nextSectionLine(LogReader& log, std::string& line) {
  if (!log.next(line)) return false;
  return !log.atEnd();
}

// substr clamps to the line's length, so a line shorter than head compares unequal instead of
// failing.
bool beginsWith(std::string_view line, std::string_view head) { return line.substr(0, head.size()) == head; }

namespace {
bool isPrompt(std::string_view line, std::string_view open, std::string_view close) {
  return beginsWith(line, open) && findChar(line, close) != std::string_view::npos;
}
} // namespace

bool isMainMenuPrompt(std::string_view line) {
  static const std::string open = sjis("【"), close = sjis("】メイン");
  return isPrompt(line, open, close);
}

bool isSubMenuPrompt(std::string_view line) {
  static const std::string open = sjis("〔"), close = sjis("〕メイン");
  return isPrompt(line, open, close);
}

// Offsets are from - 1, and substr clamps the end: columns 53 to 60 of a 55-byte line give the 3
// bytes 53 to 55. The size check keeps substr from throwing on a start past the end.
std::string columns(std::string_view line, size_t from, size_t to) {
  if (from < 1 || to < from || line.size() < from) return {};
  return std::string(line.substr(from - 1, to - from + 1));
}

std::string fromColumn(std::string_view line, size_t from) {
  if (from < 1 || line.size() < from) return {};
  return std::string(line.substr(from - 1));
}

std::string padToColumn(std::string_view text, size_t col) {
  std::string out(text);
  if (col < 1) return out;
  // With col 11, 8 bytes of text grow to 10, and 10 bytes stay as they are because the next byte
  // already lands in column 11. Text of 11 bytes or more gets the single separating blank.
  if (out.size() + 1 <= col)
    out.resize(col - 1, ' ');
  else
    out += ' ';
  return out;
}

std::string databaseFile(const Context& ctx, std::string_view name) {
  return ctx.settings.MAKE_DIR + std::string(name);
}

std::string boardListBase(const Context& ctx, int board) {
  return netdb::boardFilePath(ctx.settings.MAKE_DIR, ctx.net.header, board, "");
}

// The result may refer to local, so the caller's local has to outlive its use of the table.
platform::File& IdTableFor(RunState& run, platform::File& local, bool& ok) {
  // A run keeps it open from its first use on: a run that meets no handle leaves it unstaged.
  if (run.txn && !run.idTable.isOpen() && !run.idTableTried) {
    // Set before the attempt, so a failed shared open is not repeated by each later section.
    run.idTableTried = true;
    // A failure is met again below: the section then opens it for itself and notes the error.
    (void)run.idTable.open(databaseFile(run.ctx, netdb::kIdTableFile), platform::OpenMode::Random,
                           kHandleRecordLength, run.txn);
  }
  if (run.idTable.isOpen()) {
    ok = true;
    return run.idTable;
  }
  ok = noteError(run.ctx, local.open(databaseFile(run.ctx, netdb::kIdTableFile), platform::OpenMode::Random,
                                     kHandleRecordLength, run.txn)) == 0;
  return local;
}

namespace {
// A failed read gives the same empty string as a blank handle; callers cannot tell the two apart.
std::string readHandle(platform::File& vid, long n) {
  std::string bytes;
  if (vid.readRecord(n, bytes) != 0) return {};
  return HandleRecord::fromRecord(bytes).handle();
}
} // namespace

// The table's address decides whether the copy applies, so a table opened into a local File goes
// to disk even when it is the same file. n must be at least 1. An empty copy means "not loaded":
// after a failed bulk read the single record is read instead, and the next call tries the bulk
// read again.
std::string HandleAt(RunState& run, platform::File& vid, long n) {
  if (&vid != &run.idTable) return readHandle(vid, n);
  if (run.idHandles.empty()) {
    std::string bytes;
    const long count = vid.recordCount();
    if (count > 0 && vid.readRecords(1, count, bytes) == 0) {
      for (long r = 0; r < count; ++r) {
        const std::string_view record =
            std::string_view(bytes).substr(static_cast<size_t>(r * kHandleRecordLength), kHandleRecordLength);
        run.idHandles.push_back(HandleRecord::fromRecord(record).handle());
      }
    }
  }
  if (n > static_cast<long>(run.idHandles.size())) return readHandle(vid, n); // past the copy
  return run.idHandles[static_cast<size_t>(n - 1)];
}

int PutHandle(RunState& run, platform::File& vid, long n, std::string_view handle) {
  const int err = writeHandle(vid, n, handle);
  if (&vid != &run.idTable || run.idHandles.empty()) return err;
  // After a failed write the file's content is uncertain, and a record past the copy (n = 101 with
  // 100 handles) may have lengthened the table, so the copy is dropped and the next HandleAt
  // reloads it. Otherwise the handle passes through the record form, so that the copy holds what a
  // read from disk would return.
  if (err != 0 || n > static_cast<long>(run.idHandles.size()))
    run.idHandles.clear();
  else
    run.idHandles[static_cast<size_t>(n - 1)] =
        HandleRecord::fromRecord(HandleRecord::fromHandle(handle).bytes()).handle();
  return err;
}

// Success leaves lastError alone, so an earlier failure stays visible after later calls succeed; a
// later failure replaces it.
int noteError(Context& ctx, int err) {
  if (err != 0) ctx.lastError = err;
  return err;
}

// Reloading discards the index and the dirty mark along with the old bytes. Within a transaction
// the early return prevents that, since PutHeld may have left changes there that are not yet on
// disk.
bool Hold(RunState& run, HeldRecords& held) {
  if (held.loaded && run.txn) return true;
  platform::File file;
  if (noteError(run.ctx, file.open(databaseFile(run.ctx, held.name), platform::OpenMode::Random,
                                   kBoardRecordLength, run.txn)) != 0)
    return false;
  if (noteError(run.ctx, file.readRecords(1, file.recordCount(), held.bytes)) != 0) return false;
  // A short last record reads as blanks; it is kept as it is on disk.
  const long size = file.size();
  // Cutting back to the real size keeps WriteHeld from adding the padding of a short last record
  // to the file.
  if (size >= 0 && static_cast<size_t>(size) < held.bytes.size())
    held.bytes.resize(static_cast<size_t>(size));
  held.loaded = true;
  held.dirty = false;
  held.index.clear();
  return true;
}

// Rounds size / 80 to the nearest whole number in integers: 200 bytes give 480 / 160 = 3 records,
// 199 bytes give 478 / 160 = 2.
long HeldCount(const HeldRecords& held) {
  const long size = static_cast<long>(held.bytes.size());
  return (2 * size + kBoardRecordLength) / (2 * kBoardRecordLength);
}

std::string HeldRecord(const HeldRecords& held, long n) {
  const size_t at = static_cast<size_t>((n - 1) * kBoardRecordLength);
  std::string rec = at < held.bytes.size() ? held.bytes.substr(at, kBoardRecordLength) : std::string();
  rec.resize(kBoardRecordLength, ' ');
  return rec;
}

namespace {
// The texts are stored in upper case, so a search has to fold its own text the same way to find a
// match.
HeldBoardKey boardKey(const HeldRecords& held, long n) {
  const BoardRecord rec = BoardRecord::fromRecord(HeldRecord(held, n));
  // Hosts pad the names in their board lists ("[GAME    ]"); the headers of the file lists
  // and the searches carry them without the padding.
  return {toUpperAscii(rec.bytes()), toUpperAscii(trimRight(rec.name())), rec.isBoardLine()};
}
} // namespace

// Equal sizes are the sole sign that the index is current. Code that changes held.bytes must
// therefore update or clear the index itself, as PutHeld and Hold do; a changed record with an
// unchanged count would go unnoticed here. The returned reference shows later changes made by
// PutHeld.
const std::vector<HeldBoardKey>& HeldIndex(HeldRecords& held) {
  const long count = HeldCount(held);
  if (held.index.size() == static_cast<size_t>(count)) return held.index;
  held.index.clear();
  for (long r = 1; r <= count; ++r) held.index.push_back(boardKey(held, r));
  return held.index;
}

void PutHeld(RunState& run, HeldRecords& held, long n, std::string_view record) {
  // Has to be worked out before the bytes change, because a write past the end raises HeldCount
  // and a current index would then look stale.
  const bool indexed = held.index.size() == static_cast<size_t>(HeldCount(held));
  std::string& bytes = held.bytes;
  const size_t at = static_cast<size_t>((n - 1) * kBoardRecordLength);
  // Writing record 4 into 80 held bytes first fills up to offset 240 with blanks, which makes
  // records 2 and 3 blank; the record itself then takes the bytes up to 320.
  if (bytes.size() < at) bytes.resize(at, ' ');
  std::string rec(record.substr(0, kBoardRecordLength));
  rec.resize(kBoardRecordLength, ' ');
  if (bytes.size() < at + rec.size()) bytes.resize(at + rec.size());
  bytes.replace(at, rec.size(), rec);
  held.dirty = true;
  // A record replaced or added keeps the index whole; one written past a gap makes it anew.
  const auto i = static_cast<size_t>(n - 1);
  if (indexed && i < held.index.size())
    held.index[i] = boardKey(held, n);
  else if (indexed && i == held.index.size())
    held.index.push_back(boardKey(held, n));
  else
    held.index.clear();
  // With a transaction the change stays in memory, marked dirty, until WriteHeld is called.
  if (!run.txn) WriteHeld(run, held);
}

// Replaces the whole file, not single records. Data that was not loaded or not changed is skipped,
// which leaves the file on disk untouched.
void WriteHeld(RunState& run, HeldRecords& held) {
  if (held.loaded && held.dirty)
    noteError(run.ctx, platform::writeFileAtomic(databaseFile(run.ctx, held.name), held.bytes, run.txn));
  held.dirty = false;
}

} // namespace zelk::logcut
