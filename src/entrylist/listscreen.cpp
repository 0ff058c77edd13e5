// The list screen: one open list of file entries with marks, counters, the uploader line and
// the download-time estimate, shown and navigated as a list page.
#include "entrylist/entrylist.h"

#include "screen/screen.h"
#include "startup/change.h"
#include "textutil/textutil.h"

#include <cmath>
#include <cstdio>

namespace zelk::entrylist {

using netdb::FileLine;

namespace {

const std::string& blanks80() {
  static const std::string b(80, ' ');
  return b;
}

// A number outside listMarks counts as unmarked, so drawing code can use the result as an index
// into markGlyphs without checking k.
int markOf(Context& ctx, int k) {
  return (k >= 0 && k < static_cast<int>(ctx.listMarks.size())) ? ctx.listMarks[static_cast<size_t>(k)] : 0;
}

// A number right-aligned in a field of width; wider ones whole with "%" in front.
std::string usingNumber(long n, size_t width) {
  // With width 4, 12 gives two blanks and 12, while 12345 gives %12345 and pushes the rest of the
  // row to the right.
  std::string digits = numberText(n);
  if (digits.size() > width) return "%" + digits;
  return std::string(width - digits.size(), ' ') + digits;
}

// Two characters, right-aligned; of a longer number only the last two digits show.
std::string twoColumns(long n) {
  // 5 becomes a blank and 5, 123 becomes 23. The result is two characters either way, which the
  // fixed cuts in ShowDownloadEstimate depend on.
  std::string digits = numberText(n);
  if (digits.size() > 2) digits = digits.substr(digits.size() - 2);
  return std::string(2 - digits.size(), ' ') + digits;
}

int entryColourOf(Context& ctx, ListState& ls, int k) {
  return EntryColour(markOf(ctx, k), ReadEntry(ls, k));
}

// Draws entry k (or blanks) on a row: the record, its mark glyph, its colour.
void drawEntryRow(Context& ctx, ListState& ls, int row, int k) {
  Screen& scr = ctx.screen;
  S_COLOR(scr, 7, 0);
  // Rows above the first and below the last entry are blanked, which wipes what an earlier
  // position of the list left there.
  if (k < 1 || k > ls.count) {
    PrintAt(scr, 1, row, blanks80());
    return;
  }
  const FileLine& e = ReadEntry(ls, k);
  PrintAt(scr, 1, row, e.bytes());
  // The order matters: the glyph overwrites column 5 of the record just printed, and the colour is
  // laid over the finished row last.
  PrintAt(scr, 5, row, ctx.markGlyphs[static_cast<size_t>(markOf(ctx, k))]);
  int colour = EntryColour(markOf(ctx, k), e);
  if (colour != 7) S_ATRI(scr, 1, row, 80, row, colour, 1);
}

} // namespace

// All the list's state is reset before the open, so a failed open leaves an empty list (count 0,
// cursor 0) and not the counts of the list before it. The boardLabel and idTable are not touched
// here.
int OpenList(Context& ctx, ListState& ls, const std::string& path, int recordLength, int lineOffset) {
  // The list shown before: each write to it was checked as it was made.
  if (ls.file.isOpen()) (void)ls.file.close();
  ForgetRecord(ls);
  ls.recordLength = recordLength;
  ls.lineOffset = lineOffset;
  ls.count = 0;
  ls.cursor = 0;
  // A list starts without marks; the estimate is for this list's marks only.
  ls.downloadCount = ls.discardCount = 0;
  ctx.downloadTotal = 0;
  ls.path = path;
  int err = ls.file.open(path, platform::OpenMode::Random, recordLength);
  if (err != 0) {
    ctx.lastError = err;
    return err;
  }
  long n = ls.file.recordCount();
  // Only the shown count is capped. A file of 2500 records gives a count of 2000; its last 500
  // records stay in the file but cannot be reached by the cursor.
  if (n > kMaxShownEntries) {
    Screen& scr = ctx.screen;
    PrintAt(scr, 1, 2, sjis("ﾃﾞｰﾀ量が多すぎるため、2000個以上の部分を強制排除します"));
    n = kMaxShownEntries;
    Beep(scr);
    WaitAnyKey(scr);
  }
  ls.count = static_cast<int>(n);
  ls.cursor = ls.count > 0 ? 1 : 0;
  return 0;
}

// Number 0 marks the cache as empty; it can never match, as ReadListRecord accepts a hit only for
// k >= 1.
void ForgetRecord(ListState& ls) {
  ls.lastRecord.clear();
  ls.lastRecordNumber = 0;
}

// Returns a reference to the single cached record, so it holds only until another record is read
// or ForgetRecord is called. Asking for the same number again does not touch the file.
const std::string& ReadListRecord(ListState& ls, int k) {
  if (k >= 1 && k == ls.lastRecordNumber) return ls.lastRecord;
  // Forgotten before the read, so that after a failure lastRecordNumber is 0 and the old record
  // cannot pass for this one.
  ForgetRecord(ls);
  if (k >= 1 && ls.file.isOpen() && ls.file.readRecord(k, ls.lastRecord) == 0)
    ls.lastRecordNumber = k;
  else
    ls.lastRecord.clear();
  return ls.lastRecord;
}

// Each call assigns ls.current and returns a reference to it: a caller that needs the entry past
// the next ReadEntry must copy it.
const FileLine& ReadEntry(ListState& ls, int k) {
  const std::string& rec = ReadListRecord(ls, k);
  // The number matches only after a successful read. The size test is needed because substr throws
  // when the offset lies beyond the end of a short record.
  if (ls.lastRecordNumber == k && k >= 1 && rec.size() >= static_cast<size_t>(ls.lineOffset))
    ls.current = FileLine::fromRecord(std::string_view(rec).substr(static_cast<size_t>(ls.lineOffset)));
  else
    ls.current = FileLine();
  return ls.current;
}

// The edits go through a second File opened in the change's transaction, while ls.file stays open
// on the list as it was. The first error ends the loop, and commit then decides for all the edits
// together.
int WriteEntries(Context& ctx, ListState& ls, const std::vector<std::pair<int, FileLine>>& edits,
                 std::string_view typed) {
  ForgetRecord(ls);
  ctx.lastError = 0;
  UserChange change(ctx);
  platform::File list;
  if (change.fail(ls.path, list.open(ls.path, platform::OpenMode::Random, ls.recordLength, change.txn())) ==
      0) {
    for (const auto& [k, line] : edits) {
      std::string rec;
      // The old record is needed only for the part in front of the line. With an offset of 0
      // nothing is read, rec stays empty and the line alone is the new record.
      if (ls.lineOffset > 0 && change.fail(ls.path, list.readRecord(k, rec)) != 0) break;
      rec = rec.substr(0, static_cast<size_t>(ls.lineOffset)) + line.bytes();
      if (change.fail(ls.path, list.writeRecord(k, rec)) != 0) break;
    }
    // The close is checked like the writes, since a failure may show up only there.
    change.fail(ls.path, list.close());
  }
  if (!change.commit()) {
    ShowFailure(ctx.screen, change.message(sjis("リストに書き込めません")) +
                                (typed.empty() ? std::string() : sjis(" 入力した行: ") + std::string(typed)));
    return ctx.lastError;
  }
  // The list file was replaced: the one held open is the old one.
  (void)ls.file.close(); // only read since it was opened
  // An error here does not undo the commit: the edits are in the file, but the list is no longer
  // open and the caller gets the error number.
  if (int err = ls.file.open(ls.path, platform::OpenMode::Random, ls.recordLength); err != 0)
    ctx.lastError = err;
  return ctx.lastError;
}

int WriteEntry(Context& ctx, ListState& ls, int k, const FileLine& line) {
  return WriteEntries(ctx, ls, {{k, line}});
}

// A mark outranks the handled flag: a handled entry marked for download shows 6, and goes back to
// 1 when the mark is removed.
int EntryColour(int mark, const FileLine& line) {
  if (mark == 1) return 6;
  if (mark == 2) return 2;
  return line.handled() ? 1 : 7;
}

void ShowInfoRow(Context& ctx, ListState& ls) {
  Screen& scr = ctx.screen;
  static const std::string dl = sjis("  ＤＬ : ");
  static const std::string del = sjis("  削除 : ");
  std::string row = "    FILE :" + usingNumber(ls.count, 4) + dl + usingNumber(ls.downloadCount, 3) + del +
                    usingNumber(ls.discardCount, 3) + "    " + fitField(ls.boardLabel, 36);
  S_COLOR(scr, 7, 0);
  Locate(scr, 2, 1, false);
  PrintLine(scr, row);
}

EntrySource::EntrySource(Context& ctx, ListState& ls) : ctx_(ctx), ls_(ls) {
  options.titleName = ctx.net.name;
  options.shiftDoubleStep = true;
  options.shiftBigJumps = true;
  options.firstKeys = {"R", "T", keys::ShiftF(8)};
  options.lastKeys = {"E", keys::ShiftF(9)};
  options.emptyCursorZero = true;
}

std::string EntrySource::line(int k) { return ReadEntry(ls_, k).bytes(); }

int EntrySource::colour(int k) { return entryColourOf(ctx_, ls_, k); }

void EntrySource::drawRow(Screen&, int row, int k) { drawEntryRow(ctx_, ls_, row, k); }

bool EntrySource::matches(int k, std::string_view text) {
  // The pattern is built once per search text and then serves every entry tried; only a different
  // text rebuilds it.
  if (!pattern_ || pattern_->text() != text) pattern_.emplace(text);
  // Offset 4 is column 5, so the first four columns never produce a match.
  return pattern_->matches(std::string_view(ReadEntry(ls_, k).bytes()).substr(4));
}

void EntrySource::searching(int k) {
  Locate(ctx_.screen, 2, 65, false);
  Print(ctx_.screen, "Record :" + numberText(k));
}

std::string EntrySource::keyHint() { return sjis(" End ﾍﾙﾌﾟ   SHIFT を押すと別のｷｰ   ESC 戻る"); }

// The estimate comes second: it starts at column 42 and so overwrites the tail of an uploader text
// that runs that far.
void EntrySource::status() {
  ShowUploaderLine(ctx_, ls_);
  ShowDownloadEstimate(ctx_, ls_);
}

void EntrySource::highlight(Screen& scr, bool on) {
  if (on)
    HighlightCursorEntry(ctx_, ls_);
  else
    HighlightCursorRow(scr, false);
}

void HighlightCursorEntry(Context& ctx, ListState& ls) {
  HighlightCursorRowIn(ctx.screen, entryColourOf(ctx, ls, ls.cursor));
}

void RedrawList(Context& ctx, ListState& ls) {
  EntrySource source(ctx, ls);
  ListPage(ctx.screen, ls.cursor, source).draw();
}

// The cursor entry sits on the fixed row Screen::CursorRow, so the one row can be redrawn without
// the page around it.
void RedrawCursorEntry(Context& ctx, ListState& ls) {
  ShowInfoRow(ctx, ls);
  drawEntryRow(ctx, ls, Screen::CursorRow, ls.cursor);
  HighlightCursorEntry(ctx, ls);
  ShowUploaderLine(ctx, ls);
}

namespace {

// Takes the handled flag from ls.current, so the caller must have read the cursor entry just
// before.
void markGlyphAndColour(Context& ctx, ListState& ls, int mark) {
  Screen& scr = ctx.screen;
  PrintAt(scr, 5, Screen::CursorRow, ctx.markGlyphs[static_cast<size_t>(mark)]);
  S_ATRI(scr, 1, Screen::CursorRow, 80, Screen::CursorRow, EntryColour(mark, ls.current), 1);
}

void afterToggle(Context& ctx, ListState& ls) {
  S_COLOR(ctx.screen, 7, 0);
  ShowInfoRow(ctx, ls);
  ShowDownloadEstimate(ctx, ls);
}

// Because adding and subtracting wrap alike, removing a mark restores the total exactly, even past
// the limit: 2147483647 plus 1 gives -2147483648, and minus 1 leads back.
std::int32_t wrapAdd(std::int32_t total, long delta) {
  // The total is a 32-bit counter: wrap like one instead of overflowing.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(total) + static_cast<std::uint32_t>(delta));
}

} // namespace

// The mark goes 0 to 1, 1 to 0 and 2 to 1. Counters and total must change together with it:
// downloadTotal is the sum of the sizes marked 1, so an entry coming from discard adds its size as
// a fresh one does.
void ToggleDownloadMark(Context& ctx, ListState& ls) {
  if (ls.cursor < 1) return;
  int& mark = ctx.listMarks[static_cast<size_t>(ls.cursor)];
  // Needed even when the size is not: markGlyphAndColour reads the entry from ls.current.
  ReadEntry(ls, ls.cursor);
  long size = ls.current.size();
  if (mark == 0) {
    ls.downloadCount += 1;
    ctx.downloadTotal = wrapAdd(ctx.downloadTotal, size);
    mark = 1;
  } else if (mark == 1) {
    ls.downloadCount -= 1;
    ctx.downloadTotal = wrapAdd(ctx.downloadTotal, -size);
    mark = 0;
  } else {
    ls.discardCount -= 1;
    ls.downloadCount += 1;
    ctx.downloadTotal = wrapAdd(ctx.downloadTotal, size);
    mark = 1;
  }
  markGlyphAndColour(ctx, ls, mark);
  afterToggle(ctx, ls);
}

// The mark goes 0 to 2, 1 to 2 and 2 to 0. The size is taken from the total only when a download
// mark is replaced, as discarded entries were never counted in it.
void ToggleDiscardMark(Context& ctx, ListState& ls) {
  if (ls.cursor < 1) return;
  int& mark = ctx.listMarks[static_cast<size_t>(ls.cursor)];
  ReadEntry(ls, ls.cursor);
  if (mark == 0) {
    ls.discardCount += 1;
    mark = 2;
  } else if (mark == 1) {
    ls.discardCount += 1;
    ls.downloadCount -= 1;
    ctx.downloadTotal = wrapAdd(ctx.downloadTotal, -ls.current.size());
    mark = 2;
  } else {
    ls.discardCount -= 1;
    mark = 0;
  }
  markGlyphAndColour(ctx, ls, mark);
  afterToggle(ctx, ls);
}

bool ToggleHandledFlag(Context& ctx, ListState& ls) {
  // An empty list has nothing to write, which is not a failure, so no redraw is asked for.
  if (ls.cursor < 1) return true;
  Screen& scr = ctx.screen;
  FileLine copy = ReadEntry(ls, ls.cursor);
  // Index 29 is column 30, the one the star or blank is printed to below.
  bool wasSet = copy.bytes()[29] != ' ';
  copy.setHandled(!wasSet);
  // The row is changed before the write. If that fails, the screen shows a flag the file lacks,
  // which is why false asks the page for a redraw.
  PrintAt(scr, 30, Screen::CursorRow, wasSet ? " " : "*");
  S_ATRI(scr, 1, Screen::CursorRow, 80, Screen::CursorRow, EntryColour(markOf(ctx, ls.cursor), copy), 1);
  ls.current = copy;
  return WriteEntry(ctx, ls, ls.cursor, copy) == 0;
}

// Later steps override earlier ones: first the ID check or the handle from the table, then the two
// prefixes, and last the UNKNOWN setting for whatever is still empty.
std::string UploaderDescription(Context& ctx, ListState& ls, const std::string& id) {
  std::string upper = toUpperAscii(id);
  std::string description;
  bool sysop = netdb::isSysopId(ctx.memberIds(), upper);
  long record = netdb::idTableRecord(ctx.memberIds(), upper);
  // A sysop ID is accepted without a table record. With record 0 the read below is skipped, and
  // the description falls through to UNKNOWN.
  if (!sysop && record == 0) {
    description = sjis("ID番号が不正です");
  } else {
    std::string rec;
    if (ls.idTable.isOpen() && record >= 1 && record <= ls.idTable.recordCount() &&
        ls.idTable.readRecord(record, rec) == 0)
      description = netdb::HandleRecord::fromRecord(rec).handle();
  }
  // These prefixes are compared with the ID as written, case included, and replace even the
  // message for an invalid ID.
  if (id.rfind("Check", 0) == 0) description = sjis("Check中...");
  if (id.rfind("Secret", 0) == 0) description = sjis("Secret属性");
  if (description.empty()) description = ctx.settings.UNKNOWN;
  return description;
}

void ShowUploaderLine(Context& ctx, ListState& ls) {
  Screen& scr = ctx.screen;
  const FileLine& e = ReadEntry(ls, ls.cursor);
  S_COLOR(scr, 7, 0);
  std::string id = e.uploader();
  // The configured ID is fitted to 8 bytes before comparing, because the uploader field comes with
  // its trailing blanks.
  if (!ctx.settings.ID.empty() && toUpperAscii(id) == toUpperAscii(fitField(ctx.settings.ID, 8))) {
    std::string comment = ctx.settings.YOUR_UP;
    // Filled to 40 columns so that nothing of the previous entry's longer text remains; the
    // estimate from column 42 on is left alone.
    if (comment.size() < 40) comment += std::string(40 - comment.size(), ' ');
    PrintAt(scr, 1, scr.StatusRow, comment);
    S_ATRI(scr, 1, scr.StatusRow, 40, scr.StatusRow, 4, 1);
    return;
  }
  std::string description = UploaderDescription(ctx, ls, id);
  if (description.size() < 30) description += std::string(30 - description.size(), ' ');
  PrintAt(scr, 1, scr.StatusRow, id + "  " + description);
}

// Each way out returns exactly six characters, two per field, which the caller cuts by position.
// With a total of 125000, speed 9600 and rate 100 the result is 3750 seconds: 1 hour, 2 minutes,
// 30 seconds.
std::string EstimateFields(std::int32_t total, std::string_view lineSpeed, int rate) {
  long speed = 0;
  parseNumber(lineSpeed, speed);
  double divisor = static_cast<double>(speed) * static_cast<double>(rate);
  if (divisor == 0) return std::string(2, ' ') + std::string(2, ' ') + std::string(2, ' ');
  double exact = static_cast<double>(total) * 28800.0 / divisor;
  // Written as a negated comparison so that a NaN lands here too; lround gets only values that fit
  // 32 bits.
  if (!(std::fabs(exact) < 2147483647.0))
    return "**"
           "**"
           "**";
  long seconds = std::lround(exact);
  return twoColumns(seconds / 3600) + twoColumns((seconds % 3600) / 60) + twoColumns(seconds % 60);
}

void ShowDownloadEstimate(Context& ctx, ListState& /*ls*/) {
  Screen& scr = ctx.screen;
  static const std::string label = sjis("ＤＬ予想時間概算:    時間    分    秒");
  std::string speed;
  int index = ctx.cursors.lineSpeed;
  // Speeds are numbered from 1. A selection out of range leaves the text empty.
  if (ctx.lineSpeedCount > 0 && index >= 1 && index <= ctx.lineSpeedCount)
    speed = ctx.lineSpeeds[static_cast<size_t>(index)];
  std::string fields = EstimateFields(ctx.downloadTotal, speed, ctx.currentRate);
  S_COLOR(scr, 7, 0);
  // The label goes first, as its blanks would erase the numbers. It has a gap of four blanks
  // before each unit, and each number fills the middle two: columns 60, 68 and 74.
  PrintAt(scr, 42, scr.StatusRow, label);
  PrintAt(scr, 60, scr.StatusRow, fields.substr(0, 2));
  PrintAt(scr, 68, scr.StatusRow, fields.substr(2, 2));
  PrintAt(scr, 74, scr.StatusRow, fields.substr(4, 2));
}

} // namespace zelk::entrylist
