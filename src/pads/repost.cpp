// Reposting a file to another net: target net and board, comment, pad entry and report.
#include "pads/pads.h"

#include "logcut/records.h"
#include "members/boardlist.h"
#include "screen/listpage.h"
#include "screen/screen.h"
#include "startup/netdb.h"
#include "startup/startup.h"
#include "textutil/textutil.h"

namespace zelk::pads {

using logcut::BoardRecord;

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

bool isLeaveKey(const std::string& key) { return key == "\x1b" || key == "\b"; }

// Brings the file into UP_DIR; false when it is not there afterwards.
bool fileInUploadDir(Context& ctx, const std::string& name) {
  const std::string up = S_EN(ctx.settings.UP_DIR, 2) + name;
  if (ProbeFile(ctx, up) == 0) return true;
  const std::string down = S_EN(ctx.settings.DOWN_DIR, 2) + name;
  if (ProbeFile(ctx, down) != 0) return false;
  if (int err = platform::copyFile(down, up); err != 0) ctx.lastError = err;
  return ProbeFile(ctx, up) == 0;
}

// The net list; the chosen net's index, or 0 for ESC/BS. Starts at the first net each time
// and leaves the net menu's cursor alone.
int chooseTargetNet(Context& ctx, UploadForm form) {
  Screen& scr = ctx.screen;
  int cursor = 1;
  ListPage page(scr, cursor);
  page.titleName = ctx.net.name;
  page.pageKeys = false;
  page.firstKeys = {"R"};
  page.lastKeys = {"E"};
  page.count = [&] { return ctx.netCount; };
  // A name wider than the row is cut.
  page.line = [&](int k) { return fitField(ctx.nets[static_cast<size_t>(k)].name, 70); };
  page.header = [&] {
    PrintAt(scr, 1, 2,
            form == UploadForm::HostDirect ? sjis("転載先のNETを選択してください(ﾎｽﾄﾀﾞｲﾚｸﾄ形式)")
                                           : sjis("転載先のNETを選択してください"));
  };
  page.onKey = [&](const std::string& key, bool) {
    if (isLeaveKey(key)) return ListAction::leave();
    if (key == "\r" && page.records() > 0) return ListAction::leave("chosen");
    return ListAction::stay();
  };
  return page.run().empty() ? 0 : cursor;
}

bool isSelectableFileBoard(const BoardRecord& board) {
  static const std::string filled = sjis("■"), hollow = sjis(" □");
  const std::string& b = board.bytes();
  return containsChar(b, filled) || b.find(hollow) != std::string::npos;
}

// The target's file-board list; the chosen record, or nullopt for ESC/BS.
std::optional<BoardRecord> chooseTargetBoard(Context& ctx, UploadForm form, const std::string& comment) {
  Screen& scr = ctx.screen;
  platform::File fbd;
  if (int err = fbd.open(ctx.settings.MAKE_DIR + netdb::kFileBoardsFile, platform::OpenMode::Random,
                         logcut::kBoardRecordLength);
      err != 0)
    ctx.lastError = err;
  auto record = [&](int k) { return members::ReadBoard(fbd, k); };
  int cursor = 1;
  ListPage page(scr, cursor);
  page.titleName = ctx.net.name;
  page.shiftDoubleStep = true;
  page.firstKeys = {"R", keys::ShiftF(8)};
  page.lastKeys = {"E", keys::ShiftF(9)};
  page.count = [&] { return fbd.isOpen() ? static_cast<int>(fbd.recordCount()) : 0; };
  page.line = [&](int k) { return record(k).bytes(); };
  page.header = [&] { PrintAt(scr, 1, 2, sjis("転載予定ﾌｧｲﾙのｺﾒﾝﾄ ＝ ") + comment); };
  std::optional<BoardRecord> chosen;
  page.onKey = [&](const std::string& key, bool) {
    if (isLeaveKey(key)) return ListAction::leave();
    if (key == "\r" && page.records() > 0) {
      BoardRecord board = record(cursor);
      if (!isSelectableFileBoard(board)) return ListAction::stay();
      // A marked record without the number (host-direct) or name (bracket) takes no entry.
      if (!CanRegisterOn(form, board)) {
        Beep(scr);
        return ListAction::stay();
      }
      chosen = board;
      return ListAction::leave("chosen");
    }
    return ListAction::stay();
  };
  page.run();
  return chosen;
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
  std::vector<std::string> lines;
  if (int err = platform::readTextLines(ctx.configFile(), lines); err != 0) {
    ctx.lastError = err;
    return std::nullopt;
  }
  const std::string header = toUpperAscii(netHeader);
  const std::string startLine = "CFG_START_" + header, endLine = "CFG_END_" + header;
  std::optional<RepostTarget> found;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (toUpperAscii(lines[i]) != startLine) continue;
    RepostTarget t = found.value_or(RepostTarget{});
    bool closed = false;
    for (++i; i < lines.size(); ++i) {
      const std::string upper = toUpperAscii(lines[i]);
      if (upper == endLine) {
        closed = true;
        break;
      }
      bool isKey = false;
      for (const ConfigKey& key : NetKeys()) isKey = isKey || upper == key.name;
      // A key's value line is never itself a key; a key on the last line has no value.
      if (!isKey || i + 1 >= lines.size()) continue;
      const std::string& value = lines[++i];
      if (upper == "MAKE_DIR") t.MAKE_DIR = ReadItemValue(value);
      if (upper == "LOG_DIR") t.LOG_DIR = ReadItemValue(value);
      if (upper == "SIGN") t.SIGN = value;
    }
    // An unterminated section runs into the end of the file: not a usable section.
    if (!closed) return std::nullopt;
    found = t;
  }
  return found;
}

bool Repost(Context& ctx, std::string_view fileNameIn, UploadForm form, std::string_view fileLine) {
  Screen& scr = ctx.screen;
  const std::string fileName = RemoveChar(fileNameIn, " ");
  // The name comes from a captured log: it must not lead out of the two directories.
  if (!logcut::isSafeLogName(fileName) || !fileInUploadDir(ctx, fileName)) return false;
  ClearScreen(scr);
  // Columns 40-79: the comment field as wide as the pad's comment.
  const std::string comment = trimRight(logcut::FileLine::fromRecord(fileLine).comment().substr(0, 40));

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
  ctx.net.sendTextFile = S_EN(ctx.settings.TEXT, 2) + ctx.net.logHeader + ".TXT";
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
  const std::string pad = members::UploadPadPathFor(ctx);
  if (AppendToPad(
          ctx, pad,
          BoardUploadEntry(form, *board, fileName, typed, S_EN(ctx.settings.UP_DIR, 2), description)) != 0)
    return true; // said already
  WriteUploadReport(ctx, fileName, *board, ctx.net.sendTextFile, ctx.settings.SIGN);
  return true;
}

} // namespace zelk::pads
