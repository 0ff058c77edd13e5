// Binary mail: a file of the upload directory queued in the upload pad for the selected IDs,
// with its notice as a separate mail or inside the pad entry.
#include "pads/pads.h"

#include "members/members.h"
#include "platform/files.h"
#include "platform/process.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

namespace zelk::pads {

namespace {

std::vector<std::string> recipients(const Context& ctx) {
  std::vector<std::string> ids;
  for (int i = 1; i <= SelectedIdCount(ctx); ++i) ids.push_back(ctx.selectedIds[static_cast<size_t>(i)]);
  return ids;
}

std::string noticeLine(const std::string& fileName) {
  return sjis("  《 ") + fileName + sjis(" 》  をバイナリメールで送りました。");
}

// The notice prepared in the work file and edited: the edited lines when the file grew,
// nullopt when it did not (or could not be prepared). A grown work file is left for the
// caller, which deletes it once the text is safe in the pad.
std::optional<std::vector<std::string>> editNotice(Context& ctx, const std::string& fileName) {
  const std::string& work = ctx.composeFile;
  // A fresh, exclusive work file: nothing planted under its name is written through.
  int err = platform::deleteFiles(work);
  if (err == 0) err = platform::createExclusiveFile(work);
  if (err == 0) {
    platform::File out;
    err = out.open(work, platform::OpenMode::Output);
    if (err == 0) err = out.writeLine(noticeLine(fileName));
    if (err == 0) err = out.writeLine("");
    int closeErr = out.isOpen() ? out.close() : 0;
    if (err == 0) err = closeErr;
  }
  long before = 0, after = 0;
  if (err == 0) err = platform::fileSize(work, before);
  if (err != 0) {
    ctx.lastError = err;
    (void)platform::deleteFiles(work); // holds no text of the user's yet
    return std::nullopt;
  }
  RunEditor(ctx.screen, ctx.settings.EDITOR, work);
  std::optional<std::vector<std::string>> message;
  std::vector<std::string> lines;
  if (platform::fileSize(work, after) == 0 && after > before && platform::readTextLines(work, lines) == 0)
    message = std::move(lines);
  else
    (void)platform::deleteFiles(work); // no text was added: a copy left is only offered again
  return message;
}

} // namespace

std::string RecipientText(const Context& ctx) {
  std::string text;
  for (const std::string& id : recipients(ctx)) text += (text.empty() ? "" : ";") + trimRightAscii(id);
  return text;
}

void BinaryMail(Context& ctx) {
  Screen& scr = ctx.screen;
  const std::vector<std::string> ids = recipients(ctx);
  if (ids.empty()) return;
  const std::string pad = members::UploadPadPathFor(ctx);
  for (;;) {
    std::string name = ChooseUploadFile(ctx);
    if (name.empty()) return;
    std::string base, ext;
    S_FDEV(base, ext, name);
    if (base.empty()) continue;
    // A name without extension is shown with its dot; the file itself has none.
    if (ext.empty() && name.back() == '.') name.pop_back();
    S_COLOR(scr, 7, 0);

    if (ctx.settings.B_MAIL != 0) {
      // The entry and its mail are one change; without a mail the entry goes in alone.
      const PendingLines entry{pad, BinaryMailEntry(ctx, ids, name, std::nullopt), ""};
      AppendToPadWithText(ctx, entry, [&] {
        PrintAt(scr, 1, scr.ScreenRows - 3,
                sjis("ﾊﾞｲﾅﾘﾒｰﾙ送信先にﾒｰﾙを送ります(ﾀｲﾄﾙ省略でﾒｰﾙを送信しません)"));
        const std::string title = AskMessageTitle(ctx);
        if (title.empty()) return Composed::Nothing;
        // A mail to the full sixteen leaves no room for the ";0" of the host's command.
        const std::string command = "DM;" + RecipientText(ctx) +
                                    (static_cast<int>(ids.size()) < kMaxSelectedIds ? ";0" : "") + ";" +
                                    title + ";Y";
        return ComposeWith(ctx, {command, noticeLine(name), ""}, ctx.net.sendTextFile, ctx.settings.SIGN,
                           entry);
      });
      return;
    }

    // The entry goes to the pad in one write once the notice is known, so that the pad never
    // holds a line left open while the editor runs.
    std::optional<std::vector<std::string>> message = editNotice(ctx, name);
    // On failure the edited notice stays in the work file rather than being lost.
    if (AppendToPad(ctx, {pad, BinaryMailEntry(ctx, ids, name, message), ""}) != 0) return;
    if (message) DropQueuedWorkFile(ctx, ctx.composeFile);
    return;
  }
}

void BinaryMailCommand(Context& ctx) {
  std::string chosen = BrowseIds(ctx, IdBrowseMode::Recipients);
  if (!chosen.empty() && SelectedIdCount(ctx) == 0) ctx.selectedIds[1] = chosen;
  if (SelectedIdCount(ctx) == 0) return;
  ClearScreen(ctx.screen);
  BinaryMail(ctx);
}

} // namespace zelk::pads
