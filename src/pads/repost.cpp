// Reposting a file to another net: target net and board, comment, pad entry and report.
#include "pads/pads.h"

#include "netdb/records.h"
#include "members/boardlist.h"
#include "netdb/cfgsection.h"
#include "screen/listpage.h"
#include "screen/screen.h"
#include "netdb/netdb.h"
#include "startup/startup.h"
#include "textutil/textutil.h"

namespace zelk::pads {

using netdb::BoardRecord;

namespace {

// Puts back everything a repost changes while the target net stands in for the current one,
// also when a screen below throws.
class CurrentNetGuard {
public:
  explicit CurrentNetGuard(Context& ctx)
      : ctx_(ctx), net_(ctx.net), settings_(ctx.settings), rate_(ctx.currentRate),
        messageBoard_(ctx.cursors.messageBoard) {}
  ~CurrentNetGuard() {
    ctx_.net = net_;
    ctx_.settings = settings_;
    ctx_.currentRate = rate_;
    ctx_.cursors.messageBoard = messageBoard_;
  }
  CurrentNetGuard(const CurrentNetGuard&) = delete;
  CurrentNetGuard& operator=(const CurrentNetGuard&) = delete;

private:
  Context& ctx_;
  CurrentNet net_;
  Settings settings_;
  int rate_;
  int messageBoard_;
};

bool isLeaveKey(const std::string& key) { return key == keys::Esc || key == keys::Backspace; }

// Brings the file into UP_DIR; false when it is not there afterwards.
bool fileInUploadDir(Context& ctx, const std::string& name) {
  const std::string up = S_EN(ctx.settings.UP_DIR, 2) + name;
  if (ProbeFile(ctx, up) == 0) return true;
  const std::string down = S_EN(ctx.settings.DOWN_DIR, 2) + name;
  if (ProbeFile(ctx, down) != 0) return false;
  if (int err = platform::copyFile(down, up); err != 0) ctx.lastError = err;
  return ProbeFile(ctx, up) == 0;
}

// The configured nets as repost targets.
class TargetNetList : public ListSource {
public:
  TargetNetList(Context& ctx, UploadForm form) : ctx_(ctx), form_(form) {
    options.titleName = ctx.net.name;
    options.pageKeys = false;
    options.firstKeys = {"R"};
    options.lastKeys = {"E"};
  }
  int count() override { return ctx_.netCount; }
  // A name wider than the row is cut.
  std::string line(int k) override { return fitField(ctx_.nets[static_cast<size_t>(k)].name, 70); }
  void header() override {
    PrintAt(ctx_.screen, 1, 2,
            form_ == UploadForm::HostDirect ? sjis("転載先のNETを選択してください(ﾎｽﾄﾀﾞｲﾚｸﾄ形式)")
                                            : sjis("転載先のNETを選択してください"));
  }
  std::string keyHint() override { return PickOneKeyHint(); }
  ListAction onKey(ListPage& page, const std::string& key, bool) override {
    if (isLeaveKey(key)) return ListAction::leave();
    if (key == "\r" && page.records() > 0) return ListAction::leave("chosen");
    return ListAction::stay();
  }

private:
  Context& ctx_;
  UploadForm form_;
};

// The net list; the chosen net's index, or 0 for ESC/BS. Starts at the first net each time
// and leaves the net menu's cursor alone.
int chooseTargetNet(Context& ctx, UploadForm form) {
  int cursor = 1;
  TargetNetList nets(ctx, form);
  return ListPage(ctx.screen, cursor, nets).run().empty() ? 0 : cursor;
}

bool isSelectableFileBoard(const BoardRecord& board) {
  static const std::string filled = sjis("■"), hollow = sjis(" □");
  const std::string& b = board.bytes();
  return containsChar(b, filled) || b.find(hollow) != std::string::npos;
}

// The target's file boards, the comment to be reposted on row 2; RETURN picks a board that
// takes the entry in the form asked for.
class TargetBoardList : public ListSource {
public:
  TargetBoardList(Context& ctx, UploadForm form, platform::File& fbd, const std::string& comment)
      : ctx_(ctx), form_(form), fbd_(fbd), comment_(comment) {
    options.titleName = ctx.net.name;
    options.shiftDoubleStep = true;
    options.firstKeys = {"R", keys::ShiftF(8)};
    options.lastKeys = {"E", keys::ShiftF(9)};
  }
  int count() override { return fbd_.isOpen() ? static_cast<int>(fbd_.recordCount()) : 0; }
  std::string line(int k) override { return members::ReadBoard(fbd_, k).bytes(); }
  void header() override { PrintAt(ctx_.screen, 1, 2, sjis("転載予定ﾌｧｲﾙのｺﾒﾝﾄ ＝ ") + comment_); }
  std::string keyHint() override { return PickOneKeyHint(); }
  std::vector<std::string> whyEmpty() override {
    return {sjis("転載先のﾌｧｲﾙﾎﾞｰﾄﾞの一覧 ") +
                platform::hostPathText(ctx_.settings.MAKE_DIR + netdb::kFileBoardsFile) +
                sjis(" が空か、ありません。"),
            sjis("その NET のﾛｸﾞをまだ取り込んでいないようです。"), // a line each: no wrap inside a word
            sjis("一度 zelk でその NET を開いてください。")};
  }
  ListAction onKey(ListPage& page, const std::string& key, bool) override {
    if (isLeaveKey(key)) return ListAction::leave();
    if (key == "\r" && page.records() > 0) {
      BoardRecord board = members::ReadBoard(fbd_, page.cursor);
      if (!isSelectableFileBoard(board)) return ListAction::stay();
      // A marked record without the number (host-direct) or name (bracket) takes no entry.
      if (!CanRegisterOn(form_, board)) {
        Beep(ctx_.screen);
        return ListAction::stay();
      }
      chosen = board;
      return ListAction::leave("chosen");
    }
    return ListAction::stay();
  }

  std::optional<BoardRecord> chosen;

private:
  Context& ctx_;
  UploadForm form_;
  platform::File& fbd_;
  const std::string& comment_;
};

// The target's file-board list; the chosen record, or nullopt for ESC/BS.
std::optional<BoardRecord> chooseTargetBoard(Context& ctx, UploadForm form, const std::string& comment) {
  platform::File fbd;
  if (int err = fbd.open(ctx.settings.MAKE_DIR + netdb::kFileBoardsFile, platform::OpenMode::Random,
                         netdb::kBoardRecordLength);
      err != 0)
    ctx.lastError = err;
  int cursor = 1;
  TargetBoardList boards(ctx, form, fbd, comment);
  ListPage(ctx.screen, cursor, boards).run();
  return boards.chosen;
}

std::string askComment(Screen& scr, const std::string& initial) {
  S_COLOR(scr, 7, 0);
  PrintAt(scr, 1, 2, std::string(79, ' '));
  PrintAt(scr, 1, 2, sjis("コメント ＝"));
  return AskField(scr, 13, 2, 40, initial).value_or("");
}

void showMessage(Screen& scr, const std::string& text) {
  S_COLOR(scr, 2, 0);
  PrintAt(scr, 1, 2, text);
  S_COLOR(scr, 7, 0);
  WaitAnyKey(scr);
}

} // namespace

std::optional<RepostTarget> ReadRepostTarget(Context& ctx, std::string_view netHeader) {
  netdb::CfgText text;
  if (int err = netdb::ReadConfigText(ctx.configFile(), text); err != 0) {
    ctx.lastError = err;
    return std::nullopt;
  }
  const netdb::NetSection section = netdb::ReadNetSection(text.lines, netHeader);
  // An unterminated section runs into the next one: not a usable section.
  if (!section.found || section.unterminatedLine != 0) return std::nullopt;
  RepostTarget t;
  t.MAKE_DIR = netdb::ReadItemValue(section.last("MAKE_DIR").value_or(std::string()));
  t.LOG_DIR = netdb::ReadItemValue(section.last("LOG_DIR").value_or(std::string()));
  t.SIGN = section.last("SIGN").value_or(std::string());
  return t;
}

bool Repost(Context& ctx, std::string_view fileNameIn, UploadForm form, std::string_view fileLine) {
  Screen& scr = ctx.screen;
  const std::string fileName = RemoveChar(fileNameIn, " ");
  // The name comes from a captured log: it must not lead out of the two directories.
  if (!netdb::isSafeLogName(fileName) || !fileInUploadDir(ctx, fileName)) return false;
  ClearScreen(scr);
  // Columns 40-79: the comment field as wide as the pad's comment.
  const std::string comment = trimRight(netdb::FileLine::fromRecord(fileLine).comment().substr(0, 40));

  const int target = chooseTargetNet(ctx, form);
  if (target == 0) return true;

  CurrentNetGuard guard(ctx);
  const NetEntry& entry = ctx.nets[static_cast<size_t>(target)];
  std::optional<RepostTarget> section = ReadRepostTarget(ctx, entry.header);
  if (!section) {
    ClearScreen(scr);
    showMessage(scr, entry.name + " : " + entry.header + sjis(" に関する設定が見つかりません"));
    return true;
  }
  ctx.net.header = entry.header;
  ctx.net.name = entry.name;
  ctx.settings.MAKE_DIR = S_EN(section->MAKE_DIR, 2);
  ctx.settings.SIGN = section->SIGN;
  ctx.settings.LOG_DIR = section->LOG_DIR;
  ctx.net.logHeader = LogFileHeader(ctx.settings, ctx.net.header);
  ctx.net.sendTextFile = SendTextFileFor(ctx);
  // The current net's board cursor means nothing on the target's message-board list.
  ctx.cursors.messageBoard = 1;

  if (!GoOnDespiteDuplicates(ctx, fileName)) return true;

  ClearScreen(scr);
  std::optional<BoardRecord> board = chooseTargetBoard(ctx, form, comment);
  if (!board) return true;
  std::string typed = askComment(scr, comment);
  if (typed.empty()) return true;

  std::optional<std::vector<std::string>> description;
  if (form == UploadForm::HostDirect) {
    std::string base, ext, name = fileName;
    S_FDEV(base, ext, name);
    description = PadDescription(ctx, base, fileName);
  }
  WriteUploadReport(ctx, UploadPadEntry(ctx, form, *board, fileName, typed, description), fileName, *board,
                    ctx.net.sendTextFile, ctx.settings.SIGN);
  return true;
}

} // namespace zelk::pads
