// Upload registration, the message-board chooser, the upload report and writing on a board.
#include "pads/pads.h"

#include "members/boardlist.h"
#include "members/members.h"
#include "screen/listpage.h"
#include "screen/screen.h"
#include "netdb/netdb.h"
#include "textutil/textutil.h"

namespace zelk::pads {

using netdb::BoardRecord;

namespace {

// A one-line field on row 2 after its prompt, its keys on the last row; "" when left empty or
// cancelled.
std::string askField(Screen& scr, const std::string& prompt, int column, int width, std::string_view hint) {
  S_COLOR(scr, 7, 0);
  PrintAt(scr, 1, 2, prompt);
  return AskField(scr, column, 2, width, {}, 1, FieldStyle{.hint = hint}).value_or("");
}

// A board qualifies when it carries either mark, has no '<' in its first 30 bytes and has a name,
// because the name is what the chooser returns for the "DW;" line.
bool isSelectableMessageBoard(const BoardRecord& board) {
  // The hollow mark is searched with its leading blank. A blank cannot be the second byte of a
  // Shift-JIS character, so the plain byte search cannot start a match inside one.
  static const std::string filled = sjis("■"), hollow = sjis(" □");
  const std::string& b = board.bytes();
  if (!containsChar(b, filled) && b.find(hollow) == std::string::npos) return false;
  // A board without a bracketed name could not be written to.
  return b.substr(0, 30).find('<') == std::string::npos && !board.name().empty();
}

// Step 5: the file on row 1 and its description on rows 3 .. ListRows.
void showPreview(Context& ctx, const std::string& base, const std::string& ext, const std::string& name) {
  Screen& scr = ctx.screen;
  const std::string dir = S_EN(ctx.settings.UP_DIR, 2);
  std::string row1 = dir + base + "." + ext;
  std::string preview;
  for (const std::string& candidate :
       {std::string(".DOC"), std::string(".TXT"), std::string(".HED"), sjis(".ﾎｿｸ")}) {
    // The uploaded file is not its own description (the pad entry does not carry it either).
    if (equalsIgnoreCase(base + candidate, name)) continue;
    if (platform::fileExists(dir + base + candidate)) preview = candidate;
  }
  std::vector<std::string> lines;
  if (!preview.empty()) {
    row1 += " >>> " + base + preview;
    (void)platform::readTextLines(dir + base + preview, lines); // unreadable: no preview lines
  }
  PrintAt(scr, 1, 1, row1);
  for (size_t i = 0; i < lines.size() && 3 + static_cast<int>(i) <= scr.ListRows; ++i)
    PrintAt(scr, 1, 3 + static_cast<int>(i), cutBytes(lines[i], 78));
}

} // namespace

void RegisterUpload(Context& ctx, platform::File& fileBoards, UploadForm form) {
  Screen& scr = ctx.screen;
  std::string rec;
  if (fileBoards.readRecord(ctx.cursors.boardList, rec) != 0) return;
  const BoardRecord board = BoardRecord::fromRecord(rec);
  // A record without the board's number (host-direct) or name (bracket) cannot take an entry.
  if (!CanRegisterOn(form, board)) {
    Beep(scr);
    return;
  }
  for (;;) {
    std::string chosen = ChooseUploadFile(ctx);
    if (chosen.empty()) return;
    if (!GoOnDespiteDuplicates(ctx, chosen)) return;
    ClearScreen(scr);
    std::string base, ext, name = chosen;
    S_FDEV(base, ext, name);
    // A name without extension is shown with its dot; the file itself has none.
    if (ext.empty() && !name.empty() && name.back() == '.') name.pop_back();
    showPreview(ctx, base, ext, name);
    if (base.empty()) continue;
    // An empty comment goes back to the choice of the file.
    std::string comment = askField(scr, sjis("コメント ＝"), 13, 40,
                                   sjis(" RETURN 登録   RETURN だけか ESC でﾌｧｲﾙの選択に戻る"));
    if (comment.empty()) {
      PrintAt(scr, 1, 2, std::string(79, ' '));
      continue;
    }
    std::optional<std::vector<std::string>> description;
    if (form == UploadForm::HostDirect) description = PadDescription(ctx, base, name);
    const PendingLines entry = UploadPadEntry(ctx, form, board, name, comment, description);
    WriteUploadReport(ctx, entry, name, board, ctx.net.sendTextFile, ctx.settings.SIGN);
    return;
  }
}

namespace {

// The message boards; RETURN picks a board that takes messages.
class MessageBoardList : public ListSource {
public:
  MessageBoardList(Context& ctx, platform::File& mbd, bool uploadHeading)
      : ctx_(ctx), mbd_(mbd), uploadHeading_(uploadHeading) {
    options.titleName = ctx.net.name;
  }
  int count() override { return mbd_.isOpen() ? static_cast<int>(mbd_.recordCount()) : 0; }
  std::string line(int k) override { return members::ReadBoard(mbd_, k).bytes(); }
  void header() override {
    if (uploadHeading_)
      PrintAt(ctx_.screen, 1, 2, sjis("ｱｯﾌﾟﾛｰﾄﾞの報告をﾎﾞｰﾄﾞに書き込みます。ESC で書き込みを中止します"));
  }
  std::string keyHint() override { return PickOneKeyHint(); }
  std::vector<std::string> whyEmpty() override {
    // A sentence a row, so that none wraps inside a word; the list named as it is on disk.
    return {sjis("書き込めるﾎﾞｰﾄﾞがありません。"),
            sjis("ﾒｯｾｰｼﾞﾎﾞｰﾄﾞの一覧 ") +
                platform::hostPathText(ctx_.settings.MAKE_DIR + netdb::kMessageBoardsFile) +
                sjis(" が空か、ありません。"),
            sjis("ﾎｽﾄでﾒｯｾｰｼﾞﾎﾞｰﾄﾞの一覧を表示したﾛｸﾞを取り込むと選べるようになります。")};
  }
  ListAction onKey(ListPage& page, const std::string& key, bool) override {
    if (key == keys::Esc) return ListAction::leave();
    if (key == "\r") {
      BoardRecord board = members::ReadBoard(mbd_, page.cursor);
      if (page.records() > 0 && isSelectableMessageBoard(board)) return ListAction::leave(board.name());
    }
    return ListAction::stay();
  }

private:
  Context& ctx_;
  platform::File& mbd_;
  bool uploadHeading_;
};

} // namespace

std::string PickOneKeyHint() { return sjis(" RETURN 選択   ESC 中止"); }

std::string ChooseMessageBoard(Context& ctx, bool uploadHeading) {
  Screen& scr = ctx.screen;
  ClearScreen(scr);
  platform::File mbd;
  if (int err = mbd.open(ctx.settings.MAKE_DIR + netdb::kMessageBoardsFile, platform::OpenMode::Random,
                         netdb::kBoardRecordLength);
      err != 0)
    ctx.lastError = err;
  MessageBoardList boards(ctx, mbd, uploadHeading);
  return ListPage(scr, ctx.cursors.messageBoard, boards).run();
}

void WriteUploadReport(Context& ctx, const PendingLines& entry, std::string_view fileName,
                       const BoardRecord& fileBoard, std::string_view sendTextFile,
                       std::string_view signature) {
  AppendToPadWithText(ctx, entry, [&] {
    const std::string board = ChooseMessageBoard(ctx, true);
    if (board.empty()) return Composed::Nothing;
    const std::string title = AskMessageTitle(ctx);
    if (title.empty()) return Composed::Nothing;
    return ComposeWith(ctx,
                       {"DW;" + board + ";" + title + ";Y",
                        sjis("  《 ") + std::string(fileName) + sjis(" 》 を FileBoard : ") +
                            trimRight(cutBytes(fileBoard.label(), 40)),
                        std::string(40, ' ') + sjis("にアップロードしました。")},
                       sendTextFile, signature, entry);
  });
}

void WriteOnBoard(Context& ctx) {
  Screen& scr = ctx.screen;
  ClearScreen(scr);
  S_COLOR(scr, 7, 0);
  ShowTitle(scr, ctx.net.name);
  PrintAt(scr, 1, 2, sjis("ﾍﾞｰｽ書き込みを行います"));
  std::string board = ChooseMessageBoard(ctx, false);
  if (board.empty()) return;
  // The chooser's list is still on screen here, so the chosen row is highlighted while the title
  // is typed on row 2.
  HighlightCursorRow(scr, true);
  std::string title = AskMessageTitle(ctx);
  if (title.empty()) return;
  // Only the command line is handed over, for example "DW;NEWS;Hello;Y" for board NEWS and title
  // Hello; unlike the quoting functions, no body lines are supplied.
  Compose(ctx, {"DW;" + board + ";" + title + ";Y"}, ctx.net.sendTextFile, ctx.settings.SIGN);
}

} // namespace zelk::pads
