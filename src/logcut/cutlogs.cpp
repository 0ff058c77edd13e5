#include "logcut/logcut.h"
#include "logcut/records_cut.h"
#include "logcut/sections.h"

#include "platform/files.h"
#include "platform/files_textappend.h"
#include "platform/sjis.h"
#include "platform/txn.h"
#include "screen/screen.h"
#include "startup/startup.h"
#include "textutil/textutil.h"

namespace zelk::logcut {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The name of a path without its directory (character-wise: a kanji's trail byte 5Ch is no "\").
std::string fileNamePart(std::string_view path) {
  std::string name(path), directory;
  S_GETPAT(name, directory);
  return name;
}

// The net's log pattern: LOG_DIR as a directory followed by the net ID header, or LOG_DIR
// that already ends in the log-file header.
std::string logPattern(const Context& ctx) {
  const std::string& dir = ctx.settings.LOG_DIR;
  std::string prefix;
  std::string name(dir), directory;
  S_GETPAT(name, directory);
  if (name.empty() && !directory.empty() && isSeparator(directory.back()))
    prefix = S_EN(dir, 2) + ctx.net.header;
  else
    prefix = dir;
  return prefix + (ctx.settings.LOGWILD != 0 ? "????" : "*") + ".LOG";
}

// The four lines that open each log's part of the output.
void announceLog(RunState& run, const std::string& path, long storedSize, long currentSize) {
  static const std::string arrow = sjis(" → ");
  const std::string rule(79, '-');
  const std::string header = path + "  " + " " + numberText(storedSize) + " " + arrow + " " +
                             numberText(currentSize) + " ";
  for (const std::string_view line : {std::string_view(), std::string_view(rule),
                                      std::string_view(header), std::string_view()}) {
    run.toScreen(line);
    run.toCutLog(line);
  }
  run.ctx.screen.con.flush();
}

void appendSendText(RunState& run, std::string_view command) {
  platform::File f;
  // A request that cannot be queued is said, not lost in silence.
  if (noteError(run.ctx, platform::openTextForAppend(f, run.ctx.net.sendTextFile, run.txn)) != 0) {
    const std::string why = sjis("送信テキストに書き込めません: ") + run.ctx.net.sendTextFile + " " + std::string(command);
    run.announce(why, why);
    return;
  }
  f.writeLine(command);
  f.writeLine("....");
}

// ZELK.BAK keeps the state before this run; both change with the rest of the run or not at all.
bool saveState(const std::string& dat, const std::string& bak, const LogState& state,
               platform::Transaction* txn) {
  std::string previous;
  if (platform::readWholeFile(dat, previous, txn) == 0) platform::writeFileAtomic(bak, previous, txn);
  return platform::writeFileAtomic(dat, LogStateText(state), txn) == 0;
}

// A run that did not happen: the message, and on a screen a key to read it by.
CutSummary refused(Context& ctx, CutSummary summary, std::string message, bool batch) {
  summary.failed = true;
  summary.failure = std::move(message);
  PrintLine(ctx.screen, "");
  PrintLine(ctx.screen, summary.failure);
  if (!batch) WaitAnyKey(ctx.screen);
  ctx.screen.con.flush();
  return summary;
}

} // namespace

bool RunState::stopped() const { return txn != nullptr && txn->failed(); }

bool RunState::newFileListReady() {
  if (!newFileListWanted || newFileList_ == NewFileList::Refused) return false;
  if (newFileList_ == NewFileList::MovedAside) return true;
  const std::string zek = databaseFile(ctx, netdb::kNewFilesList);
  // When the list cannot be moved aside it is left alone and gets no entries this run.
  newFileList_ = NewFileList::Refused;
  if (platform::renameFile(zek, databaseFile(ctx, netdb::kNewFilesBackup), txn) != 0 ||
      platform::fileExists(zek, txn))
    return false;
  platform::File empty;
  if (noteError(ctx, empty.open(zek, platform::OpenMode::Output, 0, txn)) != 0) return false;
  empty.close();
  newFileList_ = NewFileList::MovedAside;
  return true;
}

void MakeDirChain(std::string_view path) {
  for (size_t i = 0; i < path.size(); i += charLength(path, i)) {
    if (isSeparator(path[i]) && i > 0) platform::makeDirectory(path.substr(0, i));
  }
}

CutSummary CutLogsWith(Context& ctx, const CutHooks& hooks, const CutOptions& options) {
  Screen& scr = ctx.screen;
  Settings& set = ctx.settings;
  CutSummary summary;

  ClearScreen(scr);
  bool again = options.again;
  if (!options.batch) {
    again = ReadShiftState(scr) || again;
    InKey(scr);
  }

  const std::string& db = set.MAKE_DIR;
  const std::string dat = db + netdb::kCutStateFile, bak = db + netdb::kCutStateBackup;
  summary.pattern = logPattern(ctx);

  // One zelk per net, and the leftovers of an interrupted run dealt with, before anything is
  // read. The directories are not part of the run: making them twice changes nothing.
  MakeDirChain(db);
  MakeDirChain(set.HOSOKU);
  MakeDirChain(set.PROF_DIR);
  MakeDirChain(set.MAIL_DIR);
  if (std::string busy = OpenNetDatabase(ctx); !busy.empty())
    return refused(ctx, summary, busy, options.batch);
  // A run of this same process that failed after its commit point is finished first.
  std::string finished;
  if (platform::recoverJournal(db, finished, NetDirectories(ctx)) != 0)
    return refused(ctx, summary,
                   sjis("中断した実行を片付けられません: ") +
                       (finished.empty() ? db + std::string(platform::kJournalName)
                                         : platform::utf8ToSjis(finished)),
                   options.batch);
  platform::Transaction txn(db, ctx.faults.get());
  if (txn.begin() != 0)
    return refused(ctx, summary,
                   sjis("データベースのディレクトリに書き込めません: ") +
                       platform::utf8ToSjis(txn.failureText()),
                   options.batch);
  RunState run(ctx, &txn);

  if (again) {
    // Back to the state before the last run.
    if (platform::fileExists(bak, &txn))
      platform::renameFile(bak, dat, &txn);
    else
      platform::deleteFiles(dat, &txn);
    set.MAILCUT = 1; // the mail of those logs was saved already
  }

  LogState stored;
  if (ReadLogState(dat, stored, &txn) != 0) {
    platform::writeFileAtomic(dat, LogStateText(LogState{}), &txn);
    stored = LogState{};
    ReadLogState(dat, stored, &txn);
  }

  LogSelection sel;
  SelectLogs(ctx, {summary.pattern}, stored, sel,
             options.batch ? FutureWarning::NoWait : FutureWarning::WaitForKey);
  summary.logsSelected = static_cast<int>(sel.paths.size());
  summary.logsDeferred = sel.deferred;

  run.newFileListWanted = set.NEWFILE == 1 || set.FILELIST == 1;

  // A net without an ID table gets one at this run, as always; an existing one is opened (and
  // staged) only when a section uses it.
  if (!platform::fileExists(db + netdb::kIdTableFile, &txn)) {
    platform::File unused;
    bool opened = false;
    IdTableFor(run, unused, opened);
  }
  run.cutLog.open(db + netdb::kCutLogFile, platform::OpenMode::Append, 0, &txn);

  long sizeToStore = sel.sizeToStore;
  for (const std::string& path : sel.paths) {
    long current = 0;
    platform::fileSize(path, current);
    announceLog(run, path, stored.size, current);
    const std::string name = fileNamePart(path);
    // Only the very log read last is resumed: the stored name is compared with the file name,
    // not searched for in the path, so ABC1.LOG's offset never applies to XABC1.LOG.
    long start = 0;
    if (equalsIgnoreCase(name, stored.name) && stored.size <= current) start = stored.size;
    if (equalsIgnoreCase(name, sel.newestName)) sizeToStore = current;
    LogReader log;
    if (log.open(path, start) == 0) {
      run.toCutLog(sjis("文字コード : ") + log.encodingName());
      ScanLog(run, log, hooks.sections);
    }
    summary.logsRead.emplace_back(std::string(name), current - start);
    if (run.stopped()) break;
  }

  WriteHeld(run, run.fileBoards);
  WriteHeld(run, run.messageBoards);

  if (set.LISTOUT_DIR != "NONE" && !sel.paths.empty() && hooks.memberExport)
    hooks.memberExport(run);
  run.idTable.close();

  if (run.fileBoardsChanged) appendSendText(run, "f*;....");
  if (run.messageBoardsChanged) appendSendText(run, "b*;....");

  for (int board = 1; board <= 255 && !run.stopped(); ++board) {
    if (!run.touchedBoards[static_cast<size_t>(board)]) continue;
    const std::string path = boardListBase(ctx, board);
    PrintLine(scr, "");
    PrintLine(scr, path);
    if (hooks.sortBoardList) hooks.sortBoardList(run, path);
  }

  if (!sel.paths.empty()) {
    LogState next;
    next.stamp = sel.newestDate + " " + sel.newestTime;
    next.size = sizeToStore;
    next.name = sel.newestName;
    summary.stateWritten = saveState(dat, bak, next, &txn);
    summary.stateFailed = !summary.stateWritten;
  }

  run.touchedBoards.fill(false);
  run.cutLog.close();

  // The old list was moved aside at the first entry: with entries it is not kept; when none
  // could be written after all it comes back.
  const std::string zek = db + netdb::kNewFilesList, zekBackup = db + netdb::kNewFilesBackup;
  if (run.newFileEntries > 0) {
    platform::deleteFiles(zekBackup, &txn);
  } else if (run.newFileListMovedAside()) {
    if (platform::fileExists(zekBackup, &txn))
      platform::renameFile(zekBackup, zek, &txn);
    else
      platform::deleteFiles(zek, &txn);
  }
  summary.sectionsCut = run.sectionsCut;

  // Everything the run wrote takes effect together, or nothing of it does.
  if (!txn.failed()) txn.commit();
  if (txn.failed()) {
    const bool finishLater = txn.failedAfterCommitPoint();
    txn.rollback();
    summary.stateWritten = false;
    summary.stateFailed = false;
    return refused(ctx, summary,
                   (finishLater ? sjis("書き込みに失敗しました。切り出しは次回の起動時に完了します: ")
                                : sjis("書き込みに失敗したため切り出しを取り消しました (ZELK.DAT は元のまま): ")) +
                       platform::utf8ToSjis(txn.failureText()),
                   options.batch);
  }

  summary.newFileEntries = run.newFileEntries;
  if (run.newFileEntries > 0) {
    scr.con.flush();
    if (!options.batch) ctx.commands().showNewFiles(ctx);
  }
  if (sel.deferred > 0) {
    PrintLine(scr, "");
    PrintLine(scr, numberText(sel.deferred) + sjis(" 個のログは次回に切り出します"));
  }
  scr.con.flush();
  return summary;
}

} // namespace zelk::logcut
