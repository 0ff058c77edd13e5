// Sorting and de-duplicating one board list file at the end of a cutter run: one line per file
// number, the line captured last, in the direction of SORT. A table indexed by file number
// takes the place of a comparison sort.
#include "logcut/handlers.h"
#include "platform/files.h"
#include "netdb/netdb.h"
#include "textutil/textutil.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::logcut {
namespace {

constexpr long kRecordLength = kFileLineLength; // a board list's record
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

void showProgress(CutObserver& observer, int row, long step, long steps, long shown, long total) {
  if (step % kProgressStep != 0 && step != steps) return;
  observer.textAt(60, row, numberText(shown) + "/" + numberText(total) + "   ");
}

} // namespace

void SortBoardList(RunState& run, const std::string& listPathWithoutExt) {
  CutObserver& observer = run.observer;
  const std::string listPath = listPathWithoutExt + netdb::kBoardListExt;

  // On a full screen the texts and the progress counters stand at fixed places; printed as
  // plain lines (no terminal) only the texts are shown, one per line.
  const bool positioned = observer.positioned();
  observer.clear();
  if (positioned) {
    observer.textAt(1, 1, sjis("ｿｰﾄ＆重複ﾌｧｲﾙ整理中....."));
    observer.textAt(1, 4, listPath);
  } else {
    observer.line(sjis("ｿｰﾄ＆重複ﾌｧｲﾙ整理中....."));
    observer.line(listPath);
  }

  // The list is read in blocks, so that a board captured a hundred thousand times costs no
  // more memory than one captured once; a missing list sorts as an empty one.
  platform::File list;
  int err = platform::kFileNotFound;
  if (platform::fileExists(listPath, run.txn))
    err = list.open(listPath, platform::OpenMode::Random, kRecordLength, run.txn);
  if (err != 0 && err != platform::kFileNotFound) {
    run.ctx.lastError = err;
    observer.clear();
    return;
  }
  const long count = list.isOpen() ? list.recordCount() : 0;

  // Each number keeps the bytes of its last record as the one pass over the list meets them,
  // so that nothing is read twice; its slot in kept is made when it is first met (a list holds
  // far fewer numbers than the index has room for).
  constexpr auto kLength = static_cast<size_t>(kRecordLength);
  std::vector<size_t> slot(kMaxFileNumber + 1, std::string::npos);
  std::string kept;
  long max = 0;
  constexpr long kBlock = 512;
  std::string block;
  for (long first = 1; first <= count; first += kBlock) {
    const long n = std::min(kBlock, count - first + 1);
    if (int e = list.readRecords(first, n, block); e != 0) {
      run.ctx.lastError = e;
      observer.clear();
      return;
    }
    for (long i = 0; i < n; ++i) {
      const long r = first + i;
      if (positioned) showProgress(observer, 1, r, count, r, count);
      const std::string_view record =
          std::string_view(block).substr(static_cast<size_t>(i) * kLength, kLength);
      long k = fileNumber(record);
      if (k < 1 || k > kMaxFileNumber) continue; // 0, not a number, or outside the index
      size_t& at = slot[static_cast<size_t>(k)];
      if (at == std::string::npos) {
        at = kept.size();
        kept.append(record);
      } else {
        kept.replace(at, kLength, record);
      }
      if (k > max) max = k;
    }
  }

  if (positioned)
    observer.textAt(1, 2, sjis("ﾌｧｲﾙ作成中....."));
  else
    observer.line(sjis("ﾌｧｲﾙ作成中....."));
  const long sort = run.ctx.settings.SORT;
  // The old list stays whole until the new one is safely written.
  platform::AtomicFile out;
  err = out.open(listPath, run.txn);
  long step = 0;
  auto take = [&](long k) {
    if (positioned) showProgress(observer, 2, ++step, max, std::labs(sort * max - k), max);
    const size_t at = slot[static_cast<size_t>(k)];
    if (at == std::string::npos || err != 0) return;
    err = out.write(std::string_view(kept).substr(at, kLength));
  };
  if (sort == 0) {
    for (long k = 1; k <= max; ++k) take(k);
  } else {
    for (long k = max; k >= 1; --k) take(k);
  }
  (void)list.close(); // only read here
  if (err == 0) err = out.commit();
  if (err != 0) run.ctx.lastError = err;
  observer.clear();
}

} // namespace zelk::logcut
