// The download pad: marked entries become the terminal program's fetch list, a line in the
// board's download record file and the handled flag in the board list file.
#include "filelist/filelist.h"

#include "members/boardlist.h"
#include "platform/files.h"
#include "platform/files_textappend.h"
#include "screen/screen.h"
#include "netdb/netdb.h"
#include "startup/change.h"
#include "textutil/textutil.h"

#include <utility>

namespace zelk::filelist {

using netdb::BoardRecord;
using netdb::FileLine;

std::string PadLine(std::string_view boardName, const FileLine& line) {
  std::string head = std::string(boardName) + " " + numberText(line.number());
  if (head.size() <= 20)
    head += std::string(20 - head.size(), ' ');
  else
    head += "\r\n" + std::string(20, ' ');
  return head + "; " + line.fileName() + " " + trimRight(line.comment());
}

namespace {

// The files one leaving of a list changes, under one change: pad lines, record lines and
// handled flags take effect together, or none of them does.
class PadWrite {
public:
  explicit PadWrite(Context& ctx) : ctx_(ctx), change_(ctx), padPath_(members::DownloadPadPathFor(ctx)) {}

  // The pad opened for appending (after the line end its last line may lack: the user edits
  // it); a missing pad directory is made first so that no mark is lost for want of it.
  bool openPad() {
    // What the pad holds already, so that an entry queued before gets no second line. Read
    // before the pad is open for appending: a read of it by name then would stage it anew.
    std::string held;
    if (platform::fileExists(padPath_, change_.txn()) &&
        !check(padPath_, platform::readWholeFile(padPath_, held, change_.txn())))
      return false;
    padText_ += held;
    int err = platform::openTextForAppend(pad_, padPath_, change_.txn());
    if (err == platform::kPathNotFound) {
      // Made outside the change: making it again changes nothing.
      const std::string dir = S_EN(std::as_const(ctx_.settings.PAD), 1); // "\" or "/" ends it already
      if (platform::DosError made = platform::MakeDirChain(dir); made != platform::kOk)
        return check(dir, made);
      err = platform::openTextForAppend(pad_, padPath_, change_.txn());
    }
    return check(padPath_, err);
  }
  // A board's list and record file, opened under the change; false (and the change failed)
  // when either cannot be.
  bool openBoard(const std::string& listPath, const std::string& recordPath, platform::File& list,
                 platform::File& records) {
    if (!platform::fileExists(listPath, change_.txn())) return check(listPath, platform::kFileNotFound);
    return check(listPath,
                 list.open(listPath, platform::OpenMode::Random, netdb::kFileLineLength, change_.txn())) &&
           check(recordPath, records.open(recordPath, platform::OpenMode::Append, 0, change_.txn()));
  }
  // One handled entry: pad line (download mark), record line, handled flag.
  bool handle(platform::File& records, const std::string& recordPath, platform::File& list,
              const std::string& listPath, long r, FileLine entry, int mark, std::string_view boardName,
              const FileLine& padSource);
  bool check(std::string_view dosPath, int err) { return change_.fail(dosPath, err) == 0; }
  bool failed() const { return change_.failed(); }
  // An empty pad is removed; then everything takes effect, or the failure is shown (false).
  bool finish() {
    if (pad_.isOpen()) {
      const long size = pad_.size();
      if (check(padPath_, pad_.close()) && size == 0)
        check(padPath_, platform::deleteFiles(padPath_, change_.txn()));
    }
    if (change_.commit()) {
      std::string said;
      if (padded_ > 0) said = sjis("ダウンロードPADに ") + numberText(padded_) + sjis(" 件入れました");
      if (alreadyQueued_ > 0)
        said += (said.empty() ? "" : sjis("、")) + numberText(alreadyQueued_) + sjis(" 件はすでにあります");
      if (!said.empty()) SetNotice(ctx_.screen, said + ": " + platform::hostPathText(padPath_));
      return true;
    }
    Screen& scr = ctx_.screen;
    S_COLOR(scr, 2, 0);
    PrintLine(scr, "");
    PrintLine(scr, change_.message(sjis("マークを書き込めません")));
    S_COLOR(scr, 7, 0);
    PrintLine(scr, sjis("マークしたファイルは処理済みにしていません。マークはそのまま残します。"));
    WaitAnyKey(scr);
    return false;
  }

private:
  Context& ctx_;
  UserChange change_;
  std::string padPath_;
  platform::File pad_;
  std::string padText_ = "\n"; // the pad's lines, each after a line end
  long padded_ = 0, alreadyQueued_ = 0;
};

void startPad(Context& ctx) {
  Screen& scr = ctx.screen;
  ClearScreen(scr);
  S_COLOR(scr, 7, 0);
  PrintLine(scr, sjis("Padﾌｧｲﾙ作成／削除処理中....."));
  PrintLine(scr, "");
}

void showProgress(Context& ctx, long done, long total) {
  Screen& scr = ctx.screen;
  Locate(scr, 1, 60, false);
  Print(scr, numberText(done) + "/" + numberText(total));
  Locate(scr, scr.con.cursorRow(), 1, false);
}

bool PadWrite::handle(platform::File& records, const std::string& recordPath, platform::File& list,
                      const std::string& listPath, long r, FileLine entry, int mark,
                      std::string_view boardName, const FileLine& padSource) {
  Screen& scr = ctx_.screen;
  if (mark == 1) {
    const std::string line = PadLine(boardName, padSource) + "\r\n";
    if (padText_.find("\n" + line) != std::string::npos) {
      ++alreadyQueued_; // still handled: the pad has it
    } else {
      if (!check(padPath_, pad_.write(line))) return false;
      padText_ += line;
      ++padded_;
    }
    PrintLine(scr, "");
    PrintLine(scr, sjis("登録：") + entry.bytes());
  } else {
    PrintLine(scr, "");
    S_COLOR(scr, 2, 0);
    Print(scr, sjis("削除："));
    PrintLine(scr, entry.bytes());
    S_COLOR(scr, 7, 0);
  }
  if (!check(recordPath, records.writeLine(trimRight(entry.bytes())))) return false;
  entry.setHandled(true);
  return check(listPath, list.writeRecord(r, entry.bytes()));
}

std::string recordFileFor(const Context& ctx, int board) {
  return netdb::boardFilePath(ctx.settings.MAKE_DIR, ctx.net.header, board, netdb::kDownloadRecordExt);
}

} // namespace

bool WriteDownloadPad(Context& ctx, const std::string& listPath, int count, const BoardRecord& board,
                      const std::string& recordFilePath, std::vector<int>& marks) {
  startPad(ctx);
  PadWrite out(ctx);
  platform::File list, records;
  if (out.openPad() && out.openBoard(listPath, recordFilePath, list, records)) {
    const std::string boardName = board.name();
    list.bufferWrites(true); // the handled flags of a long list go out together
    for (int i = 1; i <= count && !out.failed(); ++i) {
      showProgress(ctx, i, count);
      int mark = marks[static_cast<size_t>(i)];
      if (mark == 0) continue;
      std::string rec;
      // An unread entry is neither padded nor written back as a blank one: nothing is.
      if (!out.check(listPath, list.readRecord(i, rec))) break;
      FileLine entry = FileLine::fromRecord(rec);
      out.handle(records, recordFilePath, list, listPath, i, entry, mark, boardName, entry);
    }
    out.check(listPath, list.close());
    out.check(recordFilePath, records.close());
  }
  return out.finish();
}

bool WriteDownloadPad(Context& ctx, platform::File& candidates, int count, std::vector<int>& marks) {
  // Entries listed twice (two searches found the same file): one download is enough.
  std::vector<std::string> tails(static_cast<size_t>(count) + 1);
  for (int k = 1; k <= count; ++k) {
    std::string rec;
    // An unreadable candidate has no tail to match and is not handled below.
    if (candidates.readRecord(k, rec) != 0) continue;
    tails[static_cast<size_t>(k)] = netdb::CandidateRecord::fromRecord(rec).line.bytes().substr(5);
  }
  for (int m = 1; m <= count; ++m) {
    if (marks[static_cast<size_t>(m)] == 0) continue;
    for (int k = 1; k <= count; ++k)
      if (k != m && marks[static_cast<size_t>(k)] == 0 &&
          tails[static_cast<size_t>(k)] == tails[static_cast<size_t>(m)])
        marks[static_cast<size_t>(k)] = 2;
  }

  startPad(ctx);
  PadWrite out(ctx);
  if (!out.openPad()) return out.finish();
  for (int m = 1; m <= count && !out.failed(); ++m) {
    int mark = marks[static_cast<size_t>(m)];
    if (mark == 0) continue;
    std::string rec;
    if (int err = candidates.readRecord(m, rec); err != 0) {
      ctx.lastError = err; // as below: nothing of it is written
      continue;
    }
    netdb::CandidateRecord cand = netdb::CandidateRecord::fromRecord(rec);
    const int board = cand.board.number();
    std::string boardName = cand.board.name();
    std::string listPath =
        netdb::boardFilePath(ctx.settings.MAKE_DIR, ctx.net.header, board, netdb::kBoardListExt);
    // An entry whose board has no list any more produces nothing.
    if (!platform::fileExists(listPath)) continue;
    const std::string recordPath = recordFileFor(ctx, board);
    platform::File records, list;
    if (!out.openBoard(listPath, recordPath, list, records)) break;
    long total = list.recordCount();
    std::string wanted = cand.line.bytes().substr(0, 4);
    for (long r = 1; r <= total && !out.failed(); ++r) {
      showProgress(ctx, r, total);
      std::string bytes;
      if (!out.check(listPath, list.readRecord(r, bytes))) break;
      FileLine entry = FileLine::fromRecord(bytes);
      if (entry.bytes().substr(0, 4) == wanted)
        out.handle(records, recordPath, list, listPath, r, entry, mark, boardName, cand.line);
    }
    out.check(listPath, list.close());
    out.check(recordPath, records.close());
  }
  return out.finish();
}

} // namespace zelk::filelist
