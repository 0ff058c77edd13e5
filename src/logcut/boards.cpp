// The message-board list ZELK.MBD (the host's list and the titles seen in board headers) and
// the net information file.
#include "logcut/handlers.h"
#include "logcut/records_cut.h"
#include "textutil/textutil.h"

namespace zelk::logcut {

namespace {

// What differs between the two board lists.
struct BoardListKind {
  HeldRecords RunState::*held; // the list's own file is the one held
  const char* toScreen;        // UTF-8 literals of the announcement
  const char* toLog;
  const char* exportExtension;
  size_t width; // of a kept line; 0: the whole line
};

// The host's list replaces the one held; boards noted in that reach the file first, so a
// rewrite that fails leaves them. The new list is built beside the old one and replaces it
// when the section is over, so a failed write never leaves the net without its board list.
// The list written is then the one held, without reading it back.
bool cutBoardList(RunState& run, LogReader& log, std::string& line, const BoardListKind& kind) {
  Context& ctx = run.ctx;
  HeldRecords& held = run.*kind.held;
  WriteHeld(run, held);
  held.loaded = false;
  std::string written;
  platform::AtomicFile list;
  bool listOk = noteError(ctx, list.open(databaseFile(ctx, held.name), run.txn)) == 0;
  run.announce(sjis(kind.toScreen), sjis(kind.toLog));

  platform::AtomicFile text;
  bool textOk = false;
  bool more = nextSectionLine(log, line); // the line under the header
  if (more && ctx.settings.LISTOUT_DIR != "NONE")
    textOk = noteError(ctx, text.open(ctx.settings.LISTOUT_DIR + ctx.net.header + kind.exportExtension,
                                      run.txn)) == 0;

  while (more && (more = nextSectionLine(log, line)) && !line.empty()) {
    const std::string kept = kind.width > 0 ? fitField(line, kind.width) : line;
    const BoardRecord record = BoardRecord::fromLine(kept);
    if (listOk) listOk = noteError(ctx, list.write(record.bytes())) == 0;
    if (listOk) written += record.bytes();
    if (textOk) textOk = noteError(ctx, text.writeLine(trimRight(kept))) == 0;
  }
  if (listOk) listOk = noteError(ctx, list.commit()) == 0;
  if (listOk && run.txn) {
    held.bytes = std::move(written);
    held.index.clear();
    held.loaded = true;
  }
  if (textOk) noteError(ctx, text.commit());
  return more;
}

} // namespace

bool CutMessBoardList(RunState& run, LogReader& log, std::string& line) {
  return cutBoardList(run, log, line,
                      {&RunState::messageBoards, "★Cut MessBoardList",
                       "★メッセージボードリストを切り出しました☆", netdb::kMessageBoardExportExt, 70});
}

bool CutFileBoardList(RunState& run, LogReader& log, std::string& line) {
  return cutBoardList(run, log, line,
                      {&RunState::fileBoards, "☆Cut FileBoardList★", "☆ファイルボードリストを切り出しました★",
                       netdb::kFileBoardExportExt, 0});
}

bool UpdateMessBoard(RunState& run, LogReader&, std::string& line) {
  const std::string name = RemoveChar(columns(line, 12, 21), " ");
  const std::string title = fitField(columns(line, 23, 54), 32);
  const std::string upperName = toUpperAscii(name);

  HeldRecords& mbd = run.messageBoards;
  if (!Hold(run, mbd)) return true;
  const long count = HeldCount(mbd);
  const std::vector<HeldBoardKey>& keys = HeldIndex(mbd); // a change below ends the search
  bool contained = false;
  for (long r = 1; r <= count; ++r) {
    // A record that holds the name as characters holds it as bytes: most hold it neither way,
    // which the byte search tells at once.
    const std::string& upper = keys[static_cast<size_t>(r - 1)].upperRecord;
    if (upper.find(upperName) == std::string::npos || !containsChar(upper, upperName)) continue;
    BoardRecord rec = BoardRecord::fromRecord(HeldRecord(mbd, r));
    contained = true;
    if (rec.title() == title) continue; // already up to date; a later record may not be
    rec.setTitle(title);
    PutHeld(run, mbd, r, rec.bytes());
    return true;
  }
  if (contained) return true;

  run.messageBoardsChanged = true;
  if (beginsWith(name, "["))
    PutHeld(run, mbd, count + 1, BoardRecord::makeMessageBoard(name, columns(line, 8, 10), title).bytes());
  return true;
}

bool CutNetInfo(RunState& run, LogReader& log, std::string& line) {
  Context& ctx = run.ctx;
  platform::AtomicFile info;
  bool ok = noteError(ctx, info.open(databaseFile(ctx, netdb::kNetInfoFile), run.txn)) == 0;
  static const std::string toScreen = sjis("▲Cut Net Information▲");
  static const std::string toLog = sjis("▲Net Information を切り出しました▼");
  run.announce(toScreen, toLog);
  if (ok) ok = noteError(ctx, info.writeLine(line)) == 0;

  bool more = true;
  while ((more = nextSectionLine(log, line)) && !isMainMenuPrompt(line)) {
    if (ok) ok = noteError(ctx, info.writeLine(line)) == 0;
  }
  if (ok) noteError(ctx, info.commit());
  return more;
}

} // namespace zelk::logcut
