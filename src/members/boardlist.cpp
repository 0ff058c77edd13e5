// The file-board list screen: the net's boards as a list page, and the member commands that
// do not concern a single file.
#include "members/boardlist.h"
#include "members/members.h"

#include "netdb/records.h"
#include "screen/listpage.h"
#include "screen/screen.h"
#include "netdb/netdb.h"
#include "textutil/textutil.h"

namespace zelk::members {

namespace k = zelk::keys;
using netdb::BoardRecord;

std::string boardListPath(const Context& ctx, const BoardRecord& board) {
  return netdb::boardFilePath(ctx.settings.MAKE_DIR, ctx.net.header, board.number(), netdb::kBoardListExt);
}

namespace {

// The labels stand in the order F1 to F10 and must follow the keys in onKey and the options. The
// gap in the shifted set is SHIFT+F3, which has no command.
const std::string& labels(bool shift) {
  static const std::string plain = sjis(" 検索 ID選択ﾒﾓ変更Prof変B.MAILUPLOADDOWN_P送信F Info. NET選 ");
  static const std::string shifted = sjis("ﾍﾞｰｽ書 新着       Handleﾒｰﾙ読 SHELL UP_P編先頭へ最後へCON.UP");
  return shift ? shifted : plain;
}

// A one-line field on row 2: prompt, then the field; "" when cancelled or left empty.
std::string askLine(Screen& scr, const std::string& prompt, int column, int width) {
  S_COLOR(scr, 7, 0);
  Locate(scr, 2, 1, false);
  PrintLine(scr, prompt);
  return AskField(scr, column, 2, width).value_or("");
}

bool isOpenableBoard(const BoardRecord& board) {
  static const std::string filled = sjis("■"), hollow = sjis(" □");
  // A plain byte search is enough for the hollow mark because its leading blank, 20h, cannot be
  // the trail byte of a Shift-JIS character, so a match cannot start inside one.
  return containsChar(board.bytes(), filled) || board.bytes().find(hollow) != std::string::npos;
}

// The net's file boards and message boards as the host listed them; the member commands.
class FileBoardList : public ListSource {
public:
  FileBoardList(Context& ctx, platform::File& fbd) : ctx_(ctx), fbd_(fbd) {
    options.titleName = ctx.net.name;
    options.shiftDoubleStep = true;
    options.firstKeys = {"R", "T", k::ShiftF(8)};
    options.lastKeys = {"E", k::ShiftF(9)};
  }
  // The count and the lines come from the open file at each call; this class holds no copy of the
  // boards.
  int count() override { return static_cast<int>(fbd_.recordCount()); }
  std::string line(int n) override { return ReadBoard(fbd_, n).bytes(); }
  std::string keyBar(bool shift) override { return labels(shift); }
  std::string keyHint() override {
    return sjis(" End ﾍﾙﾌﾟ   SHIFT を押すと別のｷｰ   RETURN ﾎﾞｰﾄﾞを開く   ESC 戻る");
  }
  ListAction onKey(ListPage& page, const std::string& key, bool shift) override;

private:
  Context& ctx_;
  platform::File& fbd_;
};

// Returns leave with the screen's result, redraw after a command that may have drawn over the
// page, and stay when nothing was touched. Checks that can refuse a command come before it draws,
// so that a refusal can return stay.
ListAction FileBoardList::onKey(ListPage& page, const std::string& key, bool shift) {
  Context& ctx = ctx_;
  platform::File& fbd = fbd_;
  Screen& scr = ctx.screen;
  if (key == k::F(10) || key == k::Esc || key == k::Backspace) return ListAction::leave(netdb::kOtherNet);
  if (key == k::F(1) || key == "F") {
    ctx.commands().globalSearch(ctx, fbd);
    return ListAction::redraw();
  }
  if (key == k::F(2) || key == "_" || key == "I") {
    ctx.commands().globalSearchById(ctx, fbd);
    return ListAction::redraw();
  }
  // With ID_MAIL other than 1 these keys match nothing further down and end in the final stay.
  if ((key == k::ShiftF(5) || key == "V") && ctx.settings.ID_MAIL == 1) {
    MailBoxViewer(ctx);
    return ListAction::redraw();
  }
  if (key == k::ShiftF(2) || key == "N") {
    if (!platform::fileExists(ctx.settings.MAKE_DIR + netdb::kNewFilesList)) return ListAction::stay();
    ctx.commands().showNewFiles(ctx);
    return ListAction::redraw();
  }
  if (key == k::F(3) || key == "M") {
    // The blanks bring the prompt to 79 columns (7 + 72, and 11 + 68 for the handle below), which
    // wipes what row 2 showed before. An empty answer queues nothing but still redraws, because
    // the prompt has covered that row.
    std::string memo = askLine(scr, sjis("メモ ＝") + std::string(72, ' '), 9, 34);
    if (!memo.empty()) AppendCommandLine(ctx, "UM;Y;" + memo);
    return ListAction::redraw();
  }
  if (key == k::F(4) || key == "P") {
    // Without a signature, Compose closes the text with just an empty line and "/es". If the user
    // adds nothing after the "DP" line, nothing is queued.
    Compose(ctx, {"DP"}, ctx.net.sendTextFile, std::nullopt);
    return ListAction::redraw();
  }
  // SHIFT+F10 shares the upload path and differs only in the 1 handed to registerUpload.
  const bool hostDirect = key == k::ShiftF(10);
  if (key == k::F(6) || key == "U" || hostDirect) {
    if (!ReadBoard(fbd, page.cursor).isBoardLine()) return ListAction::stay();
    ctx.commands().registerUpload(ctx, fbd, hostDirect ? 1 : 0);
    return ListAction::redraw();
  }
  if (key == k::ShiftF(1) || key == "W") {
    ctx.commands().writeOnBoard(ctx);
    return ListAction::redraw();
  }
  // SHIFT+B is no command and falls through to stay. X serves two commands: plain it opens the
  // download pad, with SHIFT the upload pad.
  if (key == k::F(5) || (key == "B" && !shift)) {
    ctx.commands().binaryMail(ctx);
    return ListAction::redraw();
  }
  if ((key == k::F(7)) || (key == "X" && !shift)) {
    RunEditor(scr, ctx.settings.EDITOR, DownloadPadPathFor(ctx));
    return ListAction::redraw();
  }
  if (key == k::F(8) || key == "^") {
    EditSendTextFile(ctx);
    return ListAction::redraw();
  }
  if (key == k::F(9)) {
    std::string info = ctx.settings.MAKE_DIR + netdb::kNetInfoFile;
    if (!platform::fileExists(info)) return ListAction::stay();
    ClearScreen(scr);
    RunPager(scr, ctx.settings.PAGER, info);
    return ListAction::redraw();
  }
  if (key == k::ShiftF(4) || key == "H") {
    std::string handle = askLine(scr, sjis("ハンドル ＝") + std::string(68, ' '), 13, 18);
    if (!handle.empty()) AppendCommandLine(ctx, "UN;Y;" + handle);
    return ListAction::redraw();
  }
  if (key == k::ShiftF(6) || key == "!") {
    S_COLOR(scr, 7, 0);
    ClearScreen(scr);
    RunShell(scr, sjis(" EXIT で戻ります。"));
    return ListAction::redraw();
  }
  if (key == k::ShiftF(7) || (key == "X" && shift)) {
    RunEditor(scr, ctx.settings.EDITOR, UploadPadPathFor(ctx));
    return ListAction::redraw();
  }
  if (key == k::End) {
    ShowHelp(scr, 2, ctx.settings.PAGER, ctx.configDir);
    return ListAction::redraw();
  }
  // Leaves only for a line that carries a board mark and whose list file exists; a marked board
  // without a list file stays on the page.
  if (key == k::Enter) {
    BoardRecord board = ReadBoard(fbd, page.cursor);
    if (!isOpenableBoard(board)) return ListAction::stay();
    std::string path = boardListPath(ctx, board);
    if (platform::fileExists(path)) return ListAction::leave(path);
  }
  return ListAction::stay();
}

} // namespace

std::string FileBoardListScreen(Context& ctx, platform::File& fbd) {
  FileBoardList boards(ctx, fbd);
  return ListPage(ctx.screen, ctx.cursors.boardList, boards).run();
}

BoardRecord ReadBoard(platform::File& boards, long k) {
  std::string rec;
  // Record numbers start at 1, so a cursor of 0 is turned away before the file is read.
  if (k < 1 || boards.readRecord(k, rec) != 0) return BoardRecord();
  return BoardRecord::fromRecord(rec);
}

// Resetting the position and the bytes lets one reader be opened for list after list.
int BoardListReader::open(const std::string& path) {
  at_ = 0;
  bytes_.clear();
  return platform::readWholeFile(path, bytes_);
}

bool BoardListReader::next(std::string_view& record) {
  constexpr auto kLength = static_cast<size_t>(netdb::kFileLineLength);
  // The first test also protects the unsigned subtraction, since at_ may stand past the end after
  // a short last record. Half is rounded up: a record length of 81 would need 41 bytes left, one
  // of 80 would need 40.
  if (at_ >= bytes_.size() || bytes_.size() - at_ < (kLength + 1) / 2) return false;
  record = std::string_view(bytes_).substr(at_, kLength);
  at_ += kLength;
  if (record.size() < kLength) {
    // The short record is copied because the view into bytes_ cannot be extended past its end;
    // record must then be pointed at the filled copy.
    last_.assign(record).resize(kLength, ' ');
    record = last_;
  }
  return true;
}

// Pad names are built from logHeader, whereas boardListPath uses header.
std::string DownloadPadPathFor(const Context& ctx) {
  return S_EN(ctx.settings.PAD, 2) + ctx.net.logHeader + "_D.PAD";
}

std::string UploadPadPathFor(const Context& ctx) {
  return S_EN(ctx.settings.PAD, 2) + ctx.net.logHeader + "_U.PAD";
}

} // namespace zelk::members
