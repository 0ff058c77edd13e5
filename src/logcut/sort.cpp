// Sorting and de-duplicating one board list file at the end of a cutter run: one line per file
// number, the line captured last, in the direction of SORT. A table indexed by file number
// takes the place of a comparison sort.
#include "logcut/handlers.h"
#include "platform/files.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::logcut {
namespace {

constexpr long kRecordLength = 80;
constexpr long kMaxFileNumber = 2500;

// Columns 1-4 as a decimal number: leading blanks, an optional sign, then digits up to the
// first other character. Anything else gives 0.
long fileNumber(std::string_view record) {
  std::string_view f = record.substr(0, 4);
  size_t i = 0;
  while (i < f.size() && f[i] == ' ') ++i;
  bool negative = false;
  if (i < f.size() && (f[i] == '-' || f[i] == '+')) negative = f[i++] == '-';
  long n = 0;
  for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i) n = n * 10 + (f[i] - '0');
  return negative ? -n : n;
}

// Progress is drawn every so many steps and at the last one: drawing it for every record
// would cost more than the sort itself.
constexpr long kProgressStep = 128;

void showProgress(Screen& scr, int row, long step, long steps, long shown, long total) {
  if (step % kProgressStep != 0 && step != steps) return;
  PrintAt(scr, 60, row, numberText(shown) + "/" + numberText(total) + "   ");
}

} // namespace

void SortBoardList(RunState& run, const std::string& listPathWithoutExt) {
  Screen& scr = run.ctx.screen;
  const std::string listPath = listPathWithoutExt + ".QMV";

  // On a full screen the texts and the progress counters stand at fixed places; printed as
  // plain lines (no terminal) only the texts are shown, one per line.
  const bool positioned = scr.con.isInteractive();
  ClearScreen(scr);
  if (positioned) {
    PrintAt(scr, 1, 1, sjis("ｿｰﾄ＆重複ﾌｧｲﾙ整理中....."));
    PrintAt(scr, 1, 4, listPath);
  } else {
    PrintLine(scr, sjis("ｿｰﾄ＆重複ﾌｧｲﾙ整理中....."));
    PrintLine(scr, listPath);
  }

  // The whole list is read at once; a missing list sorts as an empty one.
  std::string bytes;
  int err = platform::readWholeFile(listPath, bytes);
  if (err == platform::kFileNotFound) {
    bytes.clear();
  } else if (err != 0) {
    run.ctx.lastError = err;
    ClearScreen(scr);
    return;
  }
  // Record count rounded like every record file: a last record of at least half the length
  // counts and is blank-filled.
  const long count = (static_cast<long>(bytes.size()) + kRecordLength / 2) / kRecordLength;
  bytes.resize(static_cast<size_t>(count * kRecordLength), ' ');
  auto record = [&](long r) {
    return std::string_view(bytes).substr(static_cast<size_t>((r - 1) * kRecordLength),
                                          static_cast<size_t>(kRecordLength));
  };

  // Record numbers are long: a board captured many times in one run holds far more records
  // than a 16-bit entry can count.
  std::vector<long> index(kMaxFileNumber + 1, 0);
  long max = 0;
  for (long r = 1; r <= count; ++r) {
    if (positioned) showProgress(scr, 1, r, count, r, count);
    long k = fileNumber(record(r));
    if (k < 1 || k > kMaxFileNumber) continue; // 0, not a number, or outside the index
    index[static_cast<size_t>(k)] = r;
    if (k > max) max = k;
  }

  if (positioned)
    PrintAt(scr, 1, 2, sjis("ﾌｧｲﾙ作成中....."));
  else
    PrintLine(scr, sjis("ﾌｧｲﾙ作成中....."));
  const long sort = run.ctx.settings.SORT;
  std::string sorted;
  sorted.reserve(static_cast<size_t>(max * kRecordLength));
  long step = 0;
  auto take = [&](long k) {
    if (positioned) showProgress(scr, 2, ++step, max, std::labs(sort * max - k), max);
    long r = index[static_cast<size_t>(k)];
    if (r != 0) sorted += record(r);
  };
  if (sort == 0) {
    for (long k = 1; k <= max; ++k) take(k);
  } else {
    for (long k = max; k >= 1; --k) take(k);
  }

  // The old list stays whole until the new one is safely written.
  err = platform::writeFileAtomic(listPath, sorted);
  if (err != 0) run.ctx.lastError = err;
  ClearScreen(scr);
}

} // namespace zelk::logcut
