#include "logcut/logcut.h"
#include "logcut/records_cut.h"
#include "logcut/sections.h"

#include "platform/files.h"
#include "platform/files_textappend.h"
#include "platform/sjis.h"
#include "netdb/netopen.h"
#include "platform/txn.h"
#include "textutil/textutil.h"

#include <memory>

namespace zelk::logcut {

namespace {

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
  if (name.empty() && !directory.empty() && platform::isPathSeparator(directory.back()))
    prefix = S_EN(dir, 2) + ctx.net.header;
  else
    prefix = dir;
  return prefix + (ctx.settings.LOGWILD != 0 ? "????" : "*") + ".LOG";
}

// The four lines that open each log's part of the output.
void announceLog(RunState& run, const std::string& path, long storedSize, long currentSize) {
  static const std::string arrow = sjis(" → ");
  const std::string rule(79, '-');
  const std::string header =
      path + "  " + " " + numberText(storedSize) + " " + arrow + " " + numberText(currentSize) + " ";
  for (const std::string_view line :
       {std::string_view(), std::string_view(rule), std::string_view(header), std::string_view()}) {
    run.toScreen(line);
    run.toCutLog(line);
  }
  run.observer.flush();
}

void appendSendText(RunState& run, std::string_view command) {
  platform::File f;
  // A request that cannot be queued is said, not lost in silence. The two lines go in one
  // write: a failure leaves no half request (and under the run fails the run).
  int err = noteError(run.ctx, platform::openTextForAppend(f, run.ctx.net.sendTextFile, run.txn));
  if (err == 0) err = noteError(run.ctx, f.write(std::string(command) + "\r\n....\r\n"));
  if (err != 0) {
    const std::string why =
        platform::fileFailureText(sjis("送信テキストに書き込めません"), run.ctx.net.sendTextFile, err) + " " +
        std::string(command);
    run.announce(why, why);
  }
}

// ZELK.BAK keeps the state before this run; both change with the rest of the run or not at all.
bool saveState(const std::string& dat, const std::string& bak, const LogState& state,
               platform::Transaction* txn) {
  std::string previous;
  if (platform::readWholeFile(dat, previous, txn) == 0 && platform::writeFileAtomic(bak, previous, txn) != 0)
    return false;
  return platform::writeFileAtomic(dat, LogStateText(state), txn) == 0;
}

// A run that did not happen: the message, and on a screen a key to read it by.
CutSummary refused(CutObserver& out, CutSummary summary, std::string message, bool batch) {
  summary.failed = true;
  summary.failure = std::move(message);
  out.line("");
  out.line(summary.failure);
  if (!batch) out.waitForKey();
  out.flush();
  return summary;
}

// One zelk per net, and the leftovers of an interrupted run dealt with, before anything is
// read. The directories are not part of the run: making them twice changes nothing. "" when
// the run may begin, else why not.
std::string prepareDatabase(Context& ctx, CutObserver& out) {
  const Settings& set = ctx.settings;
  const std::string& db = set.MAKE_DIR;
  // One that cannot be made refuses the run before it changes anything.
  const std::string exports = set.LISTOUT_DIR == "NONE" ? std::string() : set.LISTOUT_DIR;
  for (const std::string& dir : {db, set.HOSOKU, set.PROF_DIR, set.MAIL_DIR, exports})
    if (platform::DosError err = platform::MakeDirChain(dir); err != platform::kOk)
      return platform::fileFailureText(sjis("ディレクトリを作れません"), dir, err);
  if (!ctx.netLock) ctx.netLock = std::make_shared<platform::DirLock>();
  const netdb::OpenStatus opened = netdb::openDatabase(*ctx.netLock, db, ctx.netDirectories());
  if (!opened.notice.empty()) out.line(opened.notice);
  for (const std::string& note : opened.appendNotes) out.line(note);
  if (!opened.ok()) return opened.refusal;
  // A run of this same process that failed after its commit point is finished first (the
  // opening did that when it holds the lock).
  std::string finished;
  const bool recovered = ctx.netLock->held() && ctx.netLock->dir() == db;
  if (!recovered && platform::recoverJournal(db, finished, ctx.netDirectories()) != 0)
    return sjis("中断した実行を片付けられません: ") +
           (finished.empty() ? platform::hostPathText(db + std::string(platform::kJournalName))
                             : platform::utf8ToSjis(finished));
  return {};
}

// The stored state, the previous run's when asked to read its logs again; a state file that
// cannot be read starts over from the default.
// rewritten: the state file could not be read and was made anew.
LogState storedState(RunState& run, const std::string& dat, const std::string& bak, bool again,
                     bool& rewritten) {
  platform::Transaction* txn = run.txn;
  if (again) {
    // Back to the state before the last run.
    // Under the run a failed rename or delete fails the run, which then changes nothing.
    if (platform::fileExists(bak, txn))
      (void)platform::renameFile(bak, dat, txn);
    else
      (void)platform::deleteFiles(dat, txn);
    run.ctx.settings.MAILCUT = 1; // the mail of those logs was saved already
  }
  LogState stored;
  if (ReadLogState(dat, stored, txn) != 0) {
    rewritten = true;
    // A state file that cannot be read starts from the defaults; a failed write fails the run.
    (void)platform::writeFileAtomic(dat, LogStateText(LogState{}), txn);
    stored = LogState{};
    ReadLogState(dat, stored, txn);
  }
  return stored;
}

// Reads each selected log from where the last run left it; the size to store for the newest.
long readLogs(RunState& run, const CutHooks& hooks, const LogSelection& sel, const LogState& stored,
              CutSummary& summary) {
  long sizeToStore = sel.sizeToStore;
  for (const std::string& path : sel.paths) {
    long current = 0;
    // A log gone since it was chosen reads as empty and is opened (and skipped) below.
    (void)platform::fileSize(path, current);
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
      const long cutBefore = run.sectionsCut, missedBefore = run.nearMisses;
      ScanLog(run, log, hooks.sections);
      if (run.sectionsCut == cutBefore && (log.headsAfterCr() > 0 || run.nearMisses > missedBefore)) {
        const std::string warning =
            sjis("見出しらしい行はあるのに画面を切り出せません (行末・文字コードを確認)");
        run.announce(warning, warning);
      }
    }
    summary.logsRead.emplace_back(std::string(name), current - start);
    if (run.stopped()) break;
  }
  return sizeToStore;
}

// The old list was moved aside at the first entry: with entries it is not kept; when none
// could be written after all it comes back.
void settleNewFileList(RunState& run) {
  const std::string zek = databaseFile(run.ctx, netdb::kNewFilesList);
  const std::string zekBackup = databaseFile(run.ctx, netdb::kNewFilesBackup);
  // Staged: a failure here fails the run, checked after.
  if (run.newFileEntries > 0) {
    (void)platform::deleteFiles(zekBackup, run.txn);
  } else if (run.newFileListMovedAside()) {
    if (platform::fileExists(zekBackup, run.txn))
      (void)platform::renameFile(zekBackup, zek, run.txn);
    else
      (void)platform::deleteFiles(zek, run.txn);
  }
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
  if (noteError(ctx, empty.open(zek, platform::OpenMode::Output, 0, txn)) != 0 ||
      noteError(ctx, empty.close()) != 0)
    return false;
  newFileList_ = NewFileList::MovedAside;
  return true;
}

CutSummary CutLogsWith(Context& ctx, CutObserver& out, const CutHooks& hooks, const CutOptions& options) {
  Settings& set = ctx.settings;
  CutSummary summary;

  out.clear();
  const bool again = (!options.batch && out.shiftHeld()) || options.again;

  const std::string& db = set.MAKE_DIR;
  const std::string dat = db + netdb::kCutStateFile, bak = db + netdb::kCutStateBackup;
  summary.pattern = logPattern(ctx);

  if (std::string why = prepareDatabase(ctx, out); !why.empty())
    return refused(out, summary, why, options.batch);
  platform::Transaction txn(db, ctx.faults.get());
  if (txn.begin() != 0)
    return refused(out, summary,
                   sjis("データベースのディレクトリに書き込めません: ") +
                       platform::utf8ToSjis(txn.failureText()),
                   options.batch);
  RunState run(ctx, out, &txn);
  // A run that finds no new log and has nothing to mend changes nothing: it stages nothing,
  // and the transaction is dropped instead of committed, so that it costs no sync.
  bool rewritten = false;
  const LogState stored = storedState(run, dat, bak, again, rewritten);
  bool idle = !again && !rewritten;

  LogSelection sel;
  SelectLogs(out, {summary.pattern}, stored, sel,
             options.batch ? FutureWarning::NoWait : FutureWarning::WaitForKey);
  summary.logsSelected = static_cast<int>(sel.paths.size());
  summary.logsDeferred = sel.deferred;
  idle = idle && sel.paths.empty();

  run.newFileListWanted = set.NEWFILE == 1 || set.FILELIST == 1;

  // A net without an ID table gets one at this run, as always; an existing one is opened (and
  // staged) only when a section uses it.
  if (!platform::fileExists(db + netdb::kIdTableFile, &txn)) {
    idle = false;
    platform::File unused;
    bool opened = false;
    IdTableFor(run, unused, opened);
  }
  if (!idle) {
    if (platform::DosError err =
            run.cutLog.open(db + netdb::kCutLogFile, platform::OpenMode::Append, 0, &txn);
        err != platform::kOk && !txn.failed()) // a failed write of it fails the run, reported below
      return refused(out, summary,
                     platform::fileFailureText(sjis("切り出しログに書けません"),
                                               db + std::string(netdb::kCutLogFile), err),
                     options.batch);
  }

  const long sizeToStore = readLogs(run, hooks, sel, stored, summary);

  WriteHeld(run, run.fileBoards);
  WriteHeld(run, run.messageBoards);

  if (set.LISTOUT_DIR != "NONE" && !sel.paths.empty() && hooks.memberExport) hooks.memberExport(run);
  // The table is staged: a failed write of it has failed the run.
  (void)run.idTable.close();

  if (run.fileBoardsChanged) appendSendText(run, "f*;....");
  if (run.messageBoardsChanged) appendSendText(run, "b*;....");

  for (int board = 1; board <= 255 && !run.stopped(); ++board) {
    if (!run.touchedBoards[static_cast<size_t>(board)]) continue;
    const std::string path = boardListBase(ctx, board);
    out.line("");
    out.line(path);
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
  (void)run.cutLog.close(); // staged like every file of the run: a failed write fails it
  settleNewFileList(run);
  summary.sectionsCut = run.sectionsCut;

  // Everything the run wrote takes effect together, or nothing of it does.
  if (idle && !txn.failed())
    txn.rollback();
  else if (!txn.failed())
    txn.commit();
  if (txn.failed()) {
    const bool finishLater = txn.failedAfterCommitPoint();
    txn.rollback();
    summary.stateWritten = false;
    summary.stateFailed = false;
    return refused(out, summary,
                   (finishLater
                        ? sjis("書き込みに失敗しました。切り出しは次回の起動時に完了します: ")
                        : sjis("書き込みに失敗したため切り出しを取り消しました (ZELK.DAT は元のまま): ")) +
                       platform::utf8ToSjis(txn.failureText()),
                   options.batch);
  }

  summary.newFileEntries = run.newFileEntries;
  if (run.newFileEntries > 0) {
    out.flush();
    if (!options.batch) out.newFilesReady();
  }
  if (sel.deferred > 0) {
    out.line("");
    out.line(numberText(sel.deferred) + sjis(" 個のログは次回に切り出します"));
  }
  out.flush();
  return summary;
}

} // namespace zelk::logcut
