// The commands of a shown board list.
#include "browser/session.h"

#include "members/boardlist.h"
#include "members/members.h"
#include "filelist/filelist.h"
#include "platform/files.h"
#include "screen/screen.h"
#include "startup/change.h"
#include "textutil/textutil.h"

#include <vector>

namespace zelk::browser {

using namespace entrylist; // the board list is shown on the shared entry list
using netdb::FileLine;
namespace k = zelk::keys;

// The board number is whatever follows the first four characters of argBase: a base of four
// characters plus "12" gives 12. A base of four characters or fewer gives 0.
long Session::boardNumber() const {
  long n = 0;
  if (ctx.argBase.size() > 4) parseNumber(ctx.argBase.substr(4), n);
  return n;
}

namespace {

// Only raises the flag; nothing is drawn at this point.
void redraw(Session& s) { s.redraw = true; }

std::string spaces(size_t n) { return std::string(n, ' '); }

// Asks for a file number and searches the shown entries from the first one on, so the first match
// wins if a number occurs twice. The cursor moves only on a match. An empty answer and a cancelled
// field both end the command without a search.
void jump(Session& s) {
  Context& ctx = s.ctx;
  Screen& scr = ctx.screen;
  S_COLOR(scr, 7, 0);
  Locate(scr, 2, 1, false);
  PrintLine(scr, sjis("File№ ＝") + spaces(70));
  std::string text = AskField(scr, 11, 2, 4).value_or("");
  if (text.empty()) {
    ClearScreen(scr);
    return;
  }
  long wanted = 0;
  parseNumber(text, wanted);
  Locate(scr, 2, 1, false);
  Print(scr, spaces(79));
  for (int e = 1; e <= s.ls.count; ++e) {
    Locate(scr, 2, 65, false);
    Print(scr, "Record :" + numberText(e));
    if (ReadEntry(s.ls, e).number() == wanted) {
      s.ls.cursor = e;
      ClearScreen(scr);
      return;
    }
  }
  Locate(scr, 2, 1, false);
  Print(scr, sjis("見つかりません.....") + spaces(60));
  WaitAnyKey(scr);
  ClearScreen(scr);
}

void dataCheck(Session& s) {
  Context& ctx = s.ctx;
  Screen& scr = ctx.screen;
  ctx.lastError = 0;
  platform::File records;
  if (int err = records.open(s.recordFilePath(), platform::OpenMode::Input); err != 0) {
    ctx.lastError = err;
    return;
  }
  Locate(scr, 2, 1, false);
  Print(scr, spaces(79));
  S_COLOR(scr, 2, 3);
  Locate(scr, 2, 1, false);
  PrintLine(scr, "  Data check...  ");
  // The shown entries are read once, in one block; each line of the record file is looked for
  // among them.
  std::string block;
  if (int err = s.ls.count > 0 ? s.ls.file.readRecords(1, s.ls.count, block) : 0; err != 0) {
    ctx.lastError = err;
    S_COLOR(scr, 7, 0);
    redraw(s);
    return;
  }
  std::vector<FileLine> entries;
  for (size_t at = static_cast<size_t>(s.ls.lineOffset); at < block.size();
       at += static_cast<size_t>(s.ls.recordLength))
    entries.push_back(FileLine::fromRecord(std::string_view(block).substr(at, netdb::kFileLineLength)));
  // Every flag the record file calls for is written at once, or none is.
  std::vector<std::pair<int, FileLine>> flagged;
  std::string v;
  while (!records.atEnd() && records.readLine(v) == 0) {
    std::string vFixed = fitField(v, 80);
    std::string vTail = v.size() > 30 ? v.substr(30) : std::string();
    for (int e = 1; e <= s.ls.count; ++e) {
      FileLine& entry = entries[static_cast<size_t>(e - 1)];
      const std::string& b = entry.bytes();
      if (b.compare(5, 20, vFixed, 5, 20) == 0 && b.compare(30, vTail.size(), vTail) == 0) {
        entry.setHandled(true);
        flagged.emplace_back(e, entry);
        break;
      }
    }
  }
  S_COLOR(scr, 7, 0);
  if (!flagged.empty()) (void)WriteEntries(ctx, s.ls, flagged); // a failure is shown
  redraw(s);
}

// A failed change said on row 2 until a key is pressed.
void showFailure(Session& s, const UserChange& change, std::string_view what) {
  ShowFailure(s.ctx.screen, change.message(what));
  redraw(s);
}

// Writes the entries the predicate keeps, trailing blanks removed, as a text file (one change).
template <typename Keep>
void writeEntriesAsText(Session& s, const std::string& path, bool wholeFile, Keep keep) {
  UserChange change(s.ctx);
  platform::AtomicFile out;
  if (change.fail(path, out.open(path, change.txn())) == 0) {
    long last = wholeFile ? s.ls.file.recordCount() : s.ls.count;
    for (long e = 1; e <= last && !change.failed(); ++e) {
      const FileLine& entry = ReadEntry(s.ls, static_cast<int>(e));
      if (keep(entry)) change.fail(path, out.writeLine(trimRight(entry.bytes())));
    }
    if (!change.failed()) change.fail(path, out.commit());
  }
  ReadEntry(s.ls, s.ls.cursor);
  if (!change.commit()) return showFailure(s, change, sjis("書き出せません"));
  SetNotice(s.ctx.screen, sjis("書き出しました: ") + platform::hostPathText(path));
}

// Exports just the shown entries, handled or not.
void exportList(Session& s) {
  writeEntriesAsText(s, s.ctx.settings.MAKE_DIR + s.ctx.argBase + ".TXT", false,
                     [](const FileLine&) { return true; });
}

// The reverse of dataCheck: the handled flags of the whole list file become the new record file.
// With no entry handled, an empty file is written.
void rebuildRecordFile(Session& s) {
  writeEntriesAsText(s, s.recordFilePath(), true, [](const FileLine& e) { return e.handled(); });
}

void lineEdit(Session& s) {
  Context& ctx = s.ctx;
  Screen& scr = ctx.screen;
  if (s.ls.cursor < 1) return;
  S_COLOR(scr, 7, 0);
  Locate(scr, 2, 1, false);
  PrintLine(scr, spaces(79));
  std::string text = trimRightAscii(ReadEntry(s.ls, s.ls.cursor).bytes());
  const std::optional<std::string> result =
      AskField(scr, 1, 2, 80, text, static_cast<int>(text.size()) + 1, FieldStyle{.endMark = false});
  if (result) {
    FileLine edited = FileLine::fromRecord(fitField(*result, 80));
    s.ls.current = edited;
    // A failure is shown with the typed line; the list stays as it was.
    if (WriteEntries(ctx, s.ls, {{s.ls.cursor, edited}}, *result) != 0) return redraw(s);
  }
  // The row shows what the list file holds now; the field's row is the information row again.
  RedrawCursorEntry(ctx, s.ls);
}

void findInList(Session& s, int direction, int repeat) {
  HighlightCursorEntry(s.ctx, s.ls);
  filelist::FindInList(s.ctx, s.ls, s.page, direction, repeat);
  redraw(s);
}

// redColumns counts screen columns, not bytes or characters: half-width kana take one, full-width
// characters two. The first sentence of the deletion request's question, up to its full stop,
// takes 36.
bool askYes(Session& s, const std::string& question, int redColumns) {
  Screen& scr = s.ctx.screen;
  PrintAt(scr, 1, scr.StatusRow, question);
  S_ATRI(scr, 1, scr.StatusRow, redColumns, scr.StatusRow, 2, 5);
  return AskYes(scr);
}

// The list file without the cursor's entry, staged under change; the mark of the entry goes.
void stageRemoval(Session& s, UserChange& change) {
  Context& ctx = s.ctx;
  Screen& scr = ctx.screen;
  ListState& ls = s.ls;
  if (ls.cursor < 1) return;
  S_COLOR(scr, 2, 3);
  Locate(scr, 2, 1, false);
  Print(scr, sjis("処理中....."));
  S_COLOR(scr, 7, 0);
  Print(scr, spaces(68));

  ForgetRecord(ls); // the file is replaced below
  long total = ls.file.recordCount();
  if (total <= 1) {
    change.fail(s.ls.path, platform::deleteFiles(s.ls.path, change.txn()));
    return;
  }
  // Every record of the file is kept but the removed one, also those beyond the shown 2000;
  // the list file is replaced in one step.
  platform::AtomicFile out;
  if (change.fail(s.ls.path, out.open(s.ls.path, change.txn())) != 0) return;
  for (long r = 1; r <= total; ++r) {
    if (r == ls.cursor) continue;
    std::string rec;
    // A failure drops the unfinished replacement: the list stays as it was.
    if (change.fail(s.ls.path, ls.file.readRecord(r, rec)) != 0 ||
        change.fail(s.ls.path, out.write(rec)) != 0)
      return;
    if (r % 50 == 0 || r == total) {
      Locate(scr, 2, 70, false);
      Print(scr, numberText(r));
    }
  }
  change.fail(s.ls.path, out.commit());
}

// The list as the committed removal left it: the entry's mark gone, the file reopened and
// counted, the cursor kept in it.
void afterRemoval(Session& s) {
  Context& ctx = s.ctx;
  ListState& ls = s.ls;
  int& mark = ctx.listMarks[static_cast<size_t>(ls.cursor)];
  const FileLine& entry = ReadEntry(ls, ls.cursor);
  if (mark == 1) {
    ls.downloadCount -= 1;
    ctx.downloadTotal = static_cast<std::int32_t>(static_cast<std::uint32_t>(ctx.downloadTotal) -
                                                  static_cast<std::uint32_t>(entry.size()));
  }
  if (mark == 2) ls.discardCount -= 1;
  mark = 0;
  ForgetRecord(ls);
  if (ls.file.isOpen()) (void)ls.file.close(); // the replaced file, only read since
  if (!platform::fileExists(s.ls.path)) {
    ls.count = 0;
    ls.cursor = 0;
    return;
  }
  if (int err = ls.file.open(s.ls.path, platform::OpenMode::Random, ls.recordLength); err != 0)
    s.ctx.lastError = err;
  long n = ls.file.recordCount();
  ls.count = static_cast<int>(n > kMaxShownEntries ? kMaxShownEntries : n);
  if (ls.count < ls.cursor) ls.cursor = ls.count;
  ReadEntry(ls, ls.cursor);
}

void deletionRequest(Session& s) {
  Context& ctx = s.ctx;
  Screen& scr = ctx.screen;
  const FileLine& entry = ReadEntry(s.ls, s.ls.cursor);
  std::string uploader = toUpperAscii(trimRightAscii(entry.uploader()));
  if (s.ls.cursor < 1 || ctx.settings.ID.empty() || uploader != toUpperAscii(ctx.settings.ID)) {
    PrintAt(scr, 1, scr.StatusRow, sjis("自分のｱｯﾌﾟﾛｰﾄﾞﾌｧｲﾙ以外は削除できません") + spaces(30));
    Beep(scr);
    WaitAnyKey(scr);
    redraw(s);
    return;
  }
  std::string number = trimLeft(entry.numberText());
  if (askYes(s, sjis("ｶｰｿﾙ行のﾃﾞｰﾀの削除ﾃｷｽﾄを作成します。よろしいですか？(Y/N)           "), 36)) {
    // The request and the entry's removal are one change: the entry stays unless the request
    // is queued, so that it can be asked for again.
    UserChange change(ctx);
    if (change.appendLines(ctx.net.sendTextFile,
                           {"f;" + numberText(s.boardNumber()) + ";k;" + number + ";y;0;...."}))
      stageRemoval(s, change);
    if (!change.commit()) return showFailure(s, change, sjis("削除テキストを送信テキストに書き込めません"));
    afterRemoval(s);
    if (s.ls.count == 0) {
      s.leave = true;
      return;
    }
  }
  redraw(s);
}

// Changes the local list only: no command is queued, and the uploader does not matter.
void removeEntry(Session& s) {
  if (askYes(s, sjis("ｶｰｿﾙ行のﾃﾞｰﾀをﾌｧｲﾙから削除します。よろしいですか？(Y/N)") + spaces(13), 34))
    RemoveCursorEntry(s);
  if (s.ls.count == 0)
    s.leave = true;
  else
    redraw(s);
}

} // namespace

void RemoveCursorEntry(Session& s) {
  if (s.ls.cursor < 1) return;
  UserChange change(s.ctx);
  stageRemoval(s, change);
  if (!change.commit()) return showFailure(s, change, sjis("リストから削除できません"));
  afterRemoval(s);
}

void RunListCommands(Session& s, const std::string& key, bool shift) {
  Context& ctx = s.ctx;
  Screen& scr = ctx.screen;
  ListState& ls = s.ls;
  auto leaveIfSet = [&] { return s.leave; };

  if (key == k::End) {
    ShowHelp(scr, 1, ctx.settings.PAGER, ctx.configDir);
    redraw(s);
  }
  if (key == k::Esc || key == k::F(10)) s.leave = true;
  if (key == "Q" || key == k::ShiftF(10) || key == k::Backspace) {
    HighlightCursorEntry(ctx, ls);
    s.leave = AbandonList(ctx, ls);
  }
  if (leaveIfSet()) return;
  if (key == "J") {
    HighlightCursorEntry(ctx, ls);
    jump(s);
    redraw(s);
  }
  if (key == k::Tab) ToggleDownloadMark(ctx, ls);
  if (key == " ") {
    ToggleDownloadMark(ctx, ls);
    s.page.moveDown();
  }
  if (key == "K" || (key == k::Del && !shift)) {
    ToggleDiscardMark(ctx, ls);
    s.page.moveDown();
  }
  if (key == "*" && !ToggleHandledFlag(ctx, ls)) redraw(s);
  HandOverKey(ctx, ls, key, true);
  if ((key == "X" && !shift) || key == k::F(7)) EditFileAndRedraw(ctx, ls, members::DownloadPadPathFor(ctx));
  if ((key == "X" && shift) || key == k::ShiftF(7))
    EditFileAndRedraw(ctx, ls, members::UploadPadPathFor(ctx));
  if (key == "^" || key == k::F(8)) EditFileAndRedraw(ctx, ls, ctx.net.sendTextFile);
  if (key == k::Enter && !shift) ShowSupplement(ctx, ls);
  if (key == k::Enter && shift) RunArchiveOnEntry(ctx, ls);
  if (key == k::Home && shift) dataCheck(s);
  if (key == "F" || key == "C" || key == k::F(1)) findInList(s, 1, 0);
  if (key == "N" || key == k::F(2)) findInList(s, 1, 1);
  if (key == k::F(3)) findInList(s, -1, 1);
  if (key == "Z") RunFindOnEntry(ctx, ls);
  if (key == k::ShiftF(4) || key == "P") ShowUploaderProfile(ctx, ls);
  if (key == "~") exportList(s);
  if (key == k::F(6)) NextLineSpeed(ctx, ls);
  if (key == k::F(4)) {
    HighlightCursorEntry(ctx, ls);
    lineEdit(s);
  }
  if (key == "!" || key == k::ShiftF(6)) CommandShell(ctx, ls);
  if (key == "|") {
    HighlightCursorEntry(ctx, ls);
    deletionRequest(s);
  }
  if (leaveIfSet()) return;
  if (key == k::Del && shift) {
    HighlightCursorEntry(ctx, ls);
    removeEntry(s);
  }
  if (leaveIfSet()) return;
  if (key == "`" || key == k::ShiftF(5)) rebuildRecordFile(s);
}

} // namespace zelk::browser
