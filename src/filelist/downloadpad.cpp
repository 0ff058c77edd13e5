// The download pad: marked entries become the terminal program's fetch list, a line in the
// board's download record file and the handled flag in the board list file.
#include "filelist/filelist.h"

#include "logcut/logcut.h"
#include "members/boardlist.h"
#include "platform/files_textappend.h"
#include "screen/screen.h"
#include "netdb/netdb.h"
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

// The pad opened for appending (after the line end its last line may lack: the user edits
// it); a missing pad directory is created first so that no mark is lost for want of it.
bool openPad(Context& ctx, platform::File& pad) {
  std::string path = members::DownloadPadPathFor(ctx);
  int err = platform::openTextForAppend(pad, path);
  if (err == platform::kPathNotFound) {
    logcut::MakeDirChain(S_EN(std::as_const(ctx.settings.PAD), 1)); // "\" or "/" ends it already
    err = platform::openTextForAppend(pad, path);
  }
  if (err != 0) ctx.lastError = err;
  return err == 0;
}

void reportPadFailure(Context& ctx) {
  Screen& scr = ctx.screen;
  S_COLOR(scr, 2, 0);
  PrintLine(scr, sjis("ダウンロードPADを作成できません: ") + members::DownloadPadPathFor(ctx));
  S_COLOR(scr, 7, 0);
  PrintLine(scr, sjis("マークしたファイルは処理済みにしていません。"));
  WaitAnyKey(scr);
}

void startPad(Context& ctx) {
  Screen& scr = ctx.screen;
  ClearScreen(scr);
  S_COLOR(scr, 7, 0);
  PrintLine(scr, sjis("Padﾌｧｲﾙ作成／削除処理中....."));
  PrintLine(scr, "");
}

void endPad(Context& ctx, platform::File& pad) {
  long size = pad.size();
  pad.close();
  if (size == 0) platform::deleteFiles(members::DownloadPadPathFor(ctx));
}

void showProgress(Context& ctx, long done, long total) {
  Screen& scr = ctx.screen;
  Locate(scr, 1, 60, false);
  Print(scr, numberText(done) + "/" + numberText(total));
  Locate(scr, scr.con.cursorRow(), 1, false);
}

// One handled entry: pad line (download mark), record line, handled flag.
void handleEntry(Context& ctx, platform::File& pad, platform::File& records, platform::File& list,
                 long r, FileLine entry, int mark, std::string_view boardName,
                 const FileLine& padSource) {
  Screen& scr = ctx.screen;
  if (mark == 1) {
    pad.writeLine(PadLine(boardName, padSource));
    PrintLine(scr, "");
    PrintLine(scr, sjis("登録：") + entry.bytes());
  } else {
    PrintLine(scr, "");
    S_COLOR(scr, 2, 0);
    Print(scr, sjis("削除："));
    PrintLine(scr, entry.bytes());
    S_COLOR(scr, 7, 0);
  }
  if (records.isOpen()) records.writeLine(trimRight(entry.bytes()));
  entry.setHandled(true);
  list.writeRecord(r, entry.bytes());
}

std::string recordFileFor(const Context& ctx, int board) {
  return netdb::boardFilePath(ctx.settings.MAKE_DIR, ctx.net.header, board, netdb::kDownloadRecordExt);
}

} // namespace

void WriteDownloadPad(Context& ctx, platform::File& boardList, int count, const BoardRecord& board,
                      const std::string& recordFilePath, std::vector<int>& marks) {
  startPad(ctx);
  platform::File pad;
  if (!openPad(ctx, pad)) {
    reportPadFailure(ctx);
    return;
  }
  std::string boardName = board.name();
  platform::File records;
  if (int err = records.open(recordFilePath, platform::OpenMode::Append); err != 0) ctx.lastError = err;
  boardList.bufferWrites(true); // the handled flags of a long list go out together
  for (int i = 1; i <= count; ++i) {
    showProgress(ctx, i, count);
    int mark = marks[static_cast<size_t>(i)];
    if (mark == 0) continue;
    std::string rec;
    if (int err = boardList.readRecord(i, rec); err != 0) {
      ctx.lastError = err; // an unread entry is neither padded nor written back as a blank one
      continue;
    }
    FileLine entry = FileLine::fromRecord(rec);
    handleEntry(ctx, pad, records, boardList, i, entry, mark, boardName, entry);
  }
  boardList.bufferWrites(false);
  records.close();
  endPad(ctx, pad);
}

void WriteDownloadPad(Context& ctx, platform::File& candidates, int count, std::vector<int>& marks) {
  // Entries listed twice (two searches found the same file): one download is enough.
  std::vector<std::string> tails(static_cast<size_t>(count) + 1);
  for (int k = 1; k <= count; ++k) {
    std::string rec;
    candidates.readRecord(k, rec);
    tails[static_cast<size_t>(k)] = netdb::CandidateRecord::fromRecord(rec).line.bytes().substr(5);
  }
  for (int m = 1; m <= count; ++m) {
    if (marks[static_cast<size_t>(m)] == 0) continue;
    for (int k = 1; k <= count; ++k)
      if (k != m && marks[static_cast<size_t>(k)] == 0 && tails[static_cast<size_t>(k)] == tails[static_cast<size_t>(m)])
        marks[static_cast<size_t>(k)] = 2;
  }

  startPad(ctx);
  platform::File pad;
  if (!openPad(ctx, pad)) {
    reportPadFailure(ctx);
    return;
  }
  for (int m = 1; m <= count; ++m) {
    int mark = marks[static_cast<size_t>(m)];
    if (mark == 0) continue;
    std::string rec;
    candidates.readRecord(m, rec);
    netdb::CandidateRecord cand = netdb::CandidateRecord::fromRecord(rec);
    const int board = cand.board.number();
    std::string boardName = cand.board.name();
    platform::File records, list;
    std::string listPath =
        netdb::boardFilePath(ctx.settings.MAKE_DIR, ctx.net.header, board, netdb::kBoardListExt);
    if (!platform::fileExists(listPath) ||
        list.open(listPath, platform::OpenMode::Random, netdb::kFileLineLength) != 0)
      continue;
    if (int err = records.open(recordFileFor(ctx, board), platform::OpenMode::Append); err != 0)
      ctx.lastError = err;
    long total = list.recordCount();
    std::string wanted = cand.line.bytes().substr(0, 4);
    for (long r = 1; r <= total; ++r) {
      showProgress(ctx, r, total);
      std::string bytes;
      if (int err = list.readRecord(r, bytes); err != 0) {
        ctx.lastError = err; // as above: the record stays as it is
        continue;
      }
      FileLine entry = FileLine::fromRecord(bytes);
      if (entry.bytes().substr(0, 4) == wanted)
        handleEntry(ctx, pad, records, list, r, entry, mark, boardName, cand.line);
    }
  }
  endPad(ctx, pad);
}

} // namespace zelk::filelist
