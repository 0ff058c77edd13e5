// The upload pad: its name, the layout of its entries and the append.
#include "pads/pads.h"

#include "members/members.h"
#include "platform/files.h"
#include "screen/screen.h"
#include "startup/change.h"
#include "textutil/textutil.h"

namespace zelk::pads {

using netdb::BoardRecord;

bool CanRegisterOn(UploadForm form, const BoardRecord& board) {
  if (!board.isBoardLine()) return false;
  if (form == UploadForm::HostDirect) return !trimLeft(board.numberText()).empty();
  return !board.name().empty();
}

std::vector<std::string> BoardUploadEntry(UploadForm form, const BoardRecord& board,
                                          std::string_view fileName, std::string_view comment,
                                          std::string_view upDir,
                                          const std::optional<std::vector<std::string>>& description) {
  if (form == UploadForm::Bracket)
    return {board.name() + " " + std::string(fileName) + " " + std::string(comment)};
  // The number field keeps its blanks in the record; the host wants the digits alone.
  std::string number = board.numberText();
  number.erase(0, number.find_first_not_of(' ') == std::string::npos ? number.size()
                                                                     : number.find_first_not_of(' '));
  std::vector<std::string> lines{"F" + number, "cu", std::string(fileName), std::string(comment)};
  if (description) {
    lines.push_back("y");
    lines.insert(lines.end(), description->begin(), description->end());
    lines.push_back("/es");
  } else {
    lines.push_back("n");
  }
  lines.push_back(std::string(upDir) + std::string(fileName));
  lines.push_back("....");
  lines.push_back("....");
  return lines;
}

PendingLines UploadPadEntry(const Context& ctx, UploadForm form, const BoardRecord& board,
                            std::string_view fileName, std::string_view comment,
                            const std::optional<std::vector<std::string>>& description) {
  return {members::UploadPadPathFor(ctx),
          BoardUploadEntry(form, board, fileName, comment, S_EN(ctx.settings.UP_DIR, 2), description),
          sjis("入れられなかったコメント: ") + std::string(comment)};
}

std::vector<std::string> BinaryMailEntry(const Context& ctx, const std::vector<std::string>& ids,
                                         std::string_view fileName,
                                         const std::optional<std::vector<std::string>>& message) {
  std::string line = "#MAIL ";
  for (size_t i = 0; i < ids.size(); ++i) line += (i ? ";" : "") + trimRightAscii(ids[i]);
  line += " " + std::string(fileName);
  if (ctx.settings.B_MAIL != 0 || !message) return {line};
  std::vector<std::string> lines{line + " {"};
  lines.insert(lines.end(), message->begin(), message->end());
  lines.push_back("");
  lines.push_back(ctx.settings.SIGN);
  lines.push_back("}");
  return lines;
}

std::optional<std::vector<std::string>> PadDescription(const Context& ctx, std::string_view baseName,
                                                       std::string_view fileName) {
  std::optional<std::vector<std::string>> found;
  const std::string stem = S_EN(ctx.settings.UP_DIR, 2) + std::string(baseName);
  for (const char* ext : {".TXT", ".HED"}) {
    // An uploaded text file is not its own description: its whole text would go to the host.
    if (equalsIgnoreCase(std::string(baseName) + ext, fileName)) continue;
    std::vector<std::string> lines;
    if (platform::fileExists(stem + ext) && platform::readTextLines(stem + ext, lines) == 0)
      found = std::move(lines);
  }
  return found;
}

namespace {
// AppendToPad, the status row then saying done before the pad's name.
int appendToPad(Context& ctx, const PendingLines& entry, const std::string& done) {
  ctx.lastError = 0;
  // A pad the user edited may lack its last line end; the entry must not glue onto that line.
  UserChange change(ctx);
  change.appendLines(entry.path, entry.lines);
  if (change.commit()) {
    SetNotice(ctx.screen, done + platform::hostPathText(entry.path));
    return 0;
  }
  Screen& scr = ctx.screen;
  S_COLOR(scr, 2, 0);
  std::string said = change.message(sjis("アップロードPADに書き込めません"));
  if (!entry.notWritten.empty()) said += " " + entry.notWritten;
  PrintRows(scr, 2, said);
  S_COLOR(scr, 7, 0);
  WaitAnyKey(scr);
  return ctx.lastError;
}
} // namespace

int AppendToPad(Context& ctx, const PendingLines& entry) {
  return appendToPad(ctx, entry, sjis("アップロードPADに入れました: "));
}

void AppendToPadWithText(Context& ctx, const PendingLines& entry,
                         const std::function<Composed()>& composeText) {
  // A text left unwritten leaves the entry; one that failed took the entry with it (said).
  // A failure of the entry is said; nothing else is to be done.
  const Composed text = composeText();
  if (text == Composed::Nothing) (void)AppendToPad(ctx, entry);
  // The status row says that the text, left as it was, did not go in.
  if (text == Composed::Unchanged)
    (void)appendToPad(ctx, entry, sjis("文章は入れずにアップロードPADに入れました: "));
}

} // namespace zelk::pads
