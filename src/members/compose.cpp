// Composing: the work file, the editor, and the append to the send-text file.
#include "members/members.h"

#include "platform/bridge.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sjis.h"
#include "screen/screen.h"
#include "startup/change.h"
#include "textutil/textutil.h"

namespace zelk {

namespace {

// Creates the work file anew, holding the prepared lines. 0 or a DOS error.
int writeWorkFile(const std::string& path, const std::vector<std::string>& lines) {
  // A work file left behind by an earlier run is ours; a fresh one is made exclusively, so
  // that nothing planted under that name in a shared directory is written through.
  int err = platform::deleteFiles(path);
  if (err == 0) err = platform::createExclusiveFile(path);
  if (err != 0) return err;
  platform::File work;
  err = work.open(path, platform::OpenMode::Output);
  for (size_t i = 0; err == 0 && i < lines.size(); ++i) err = work.writeLine(lines[i]);
  int closeErr = work.close();
  return err != 0 ? err : closeErr;
}

// Appends the edited work file and its closing lines, all of it or (the change failed)
// nothing.
void appendMessage(UserChange& change, const std::string& workPath, std::string_view sendTextFile,
                   std::optional<std::string_view> signature) {
  std::vector<std::string> lines;
  if (change.fail(workPath, platform::readTextLines(workPath, lines)) != 0) return;
  lines.emplace_back();
  if (signature) lines.emplace_back(*signature);
  lines.emplace_back("/es");
  change.appendLines(sendTextFile, lines);
}

void queuedNotice(Context& ctx, std::string_view sendTextFile) {
  SetNotice(ctx.screen, sjis("送信テキストに入れました: ") + platform::hostPathText(sendTextFile));
}

// What becomes of a work file left by a compose whose text was not queued.
enum class LeftText { None, Resume, Kept };

// The signature decision of a compose, as kept with its edit: "-" for none, "+" and the line.
std::string signatureNote(std::optional<std::string_view> signature) {
  return signature ? "+" + std::string(*signature) : "-";
}
std::optional<std::string> signatureOfNote(const std::string& note) {
  if (note.starts_with('+')) return note.substr(1);
  return std::nullopt;
}

// The left work file is the user's text: it is dropped only when the user says so. When an
// edit of it was kept for this net and send-text file (its text could not come back), the
// user may continue that edit; note then holds what the edit was kept with.
LeftText settleLeftWorkFile(Context& ctx, const std::string& workPath, const platform::EditOwner& owner,
                            std::string& note) {
  if (!platform::leftWorkFile(workPath)) return LeftText::None; // nothing, or not ours (a link)
  Screen& scr = ctx.screen;
  ClearScreen(scr);
  Locate(scr, 3, 1, false);
  PrintLine(scr, sjis(" 送信文に入らなかった文章が残っています:"));
  PrintLine(scr, platform::hostPathText(workPath));
  if (const std::string copy = platform::keptEditCopy(workPath, owner); !copy.empty()) {
    PrintLine(scr, sjis(" 書き戻せなかった編集の写し:"));
    PrintLine(scr, platform::utf8ToSjis(copy, platform::Unconvertible::KeepBytes));
  }
  // Only an edit that can go on from the work file as it is now is offered.
  if (const auto kept = platform::resumableKeptEdit(workPath, owner)) {
    PrintAt(scr, 1, 2, sjis("残っている文章の編集を続けますか？(y/n)"));
    if (AskYes(scr)) {
      ClearScreen(scr);
      note = *kept;
      return LeftText::Resume;
    }
  }
  PrintAt(scr, 1, 2, sjis("残っている文章を捨てて、新しく書きますか？(y/n)"));
  const bool discard = AskYes(scr);
  ClearScreen(scr);
  if (!discard) return LeftText::Kept;
  platform::discardKeptEdit(workPath, owner);
  return LeftText::None;
}

// The text could not go into the send-text file: it stays in the work file, and the user is
// told where (the next compose asks before it is dropped).
void reportNotQueued(Context& ctx, const UserChange& change, const std::string& workPath,
                     const PendingLines* along) {
  Screen& scr = ctx.screen;
  ClearScreen(scr);
  Locate(scr, 3, 1, false);
  // With lines along, the failure may be in either file: the message names it.
  PrintLine(scr, change.message(along ? sjis(" 書き込めません") : sjis(" 送信文のファイルに書けません")));
  PrintLine(scr, sjis(" 文章は次のファイルに残してあります:"));
  PrintLine(scr, platform::hostPathText(workPath));
  if (along && !along->notWritten.empty()) PrintLine(scr, along->notWritten);
  WaitAnyKey(scr);
}

} // namespace

void DropQueuedWorkFile(Context& ctx, const std::string& workPath) {
  // A copy left behind would be offered as unsent text next time: the user is told it was sent.
  if (int err = platform::deleteFiles(workPath); err != 0) {
    ctx.lastError = err;
    ClearScreen(ctx.screen);
    PrintLine(ctx.screen, platform::fileFailureText(sjis(" 送信文に入れましたが、編集用の写しを消せません"),
                                                    workPath, err));
    WaitAnyKey(ctx.screen);
  }
}

namespace {

Composed compose(Context& ctx, const std::vector<std::string>& preparedLines, std::string_view sendTextFile,
                 std::optional<std::string_view> signature, const PendingLines* along) {
  const std::string& workPath = ctx.composeFile;
  ctx.lastError = 0;
  // A kept edit belongs to the net and the send-text file it was written for, and goes on
  // with the signature decision of the compose that started it.
  const platform::EditOwner owner{ctx.net.header, std::string(sendTextFile)};
  std::string note = signatureNote(signature);
  const LeftText left = settleLeftWorkFile(ctx, workPath, owner, note);
  if (left == LeftText::Kept) return Composed::Nothing;
  const std::optional<std::string> signatureLine = signatureOfNote(note);
  if (left == LeftText::Resume) signature = signatureLine;
  // A resumed edit goes on from the work file as it was left (the prepared lines).
  int err = left == LeftText::Resume ? 0 : writeWorkFile(workPath, preparedLines);
  long before = 0;
  if (err == 0) err = platform::fileSize(workPath, before);
  if (err != 0) {
    ctx.lastError = err;
    (void)platform::deleteFiles(workPath); // holds no text of the user's yet
    // Said, or the command would seem to do nothing at all.
    ShowFailure(ctx.screen, platform::fileFailureText(sjis("編集用のファイルを作れません"), workPath, err));
    return Composed::Nothing;
  }

  // Text that could not come back from the editor stays with the user (who was told).
  if (!RunEditor(ctx.screen, ctx.settings.EDITOR, workPath, owner, note)) return Composed::Nothing;

  long after = 0;
  if (platform::fileSize(workPath, after) != 0 || after <= before) {
    // Left without adding text (or the editor never ran): nothing is queued, and a copy that
    // cannot be removed is only offered again.
    (void)platform::deleteFiles(workPath);
    SetNotice(ctx.screen, sjis("文章が書き足されていないので、送信テキストには入れませんでした"));
    return Composed::Unchanged;
  }
  UserChange change(ctx);
  if (along) change.appendLines(along->path, along->lines);
  appendMessage(change, workPath, sendTextFile, signature);
  if (!change.commit()) {
    reportNotQueued(ctx, change, workPath, along);
    return Composed::Failed;
  }
  DropQueuedWorkFile(ctx, workPath);
  queuedNotice(ctx, sendTextFile);
  return Composed::Queued;
}

} // namespace

bool Compose(Context& ctx, const std::vector<std::string>& preparedLines, std::string_view sendTextFile,
             std::optional<std::string_view> signature) {
  return compose(ctx, preparedLines, sendTextFile, signature, nullptr) == Composed::Queued;
}

Composed ComposeWith(Context& ctx, const std::vector<std::string>& preparedLines,
                     std::string_view sendTextFile, std::optional<std::string_view> signature,
                     const PendingLines& along) {
  return compose(ctx, preparedLines, sendTextFile, signature, &along);
}

int AppendCommandLine(Context& ctx, std::string_view line) {
  ctx.lastError = 0;
  UserChange change(ctx);
  change.appendLines(ctx.net.sendTextFile, {std::string(line)});
  if (change.commit()) {
    queuedNotice(ctx, ctx.net.sendTextFile);
    return 0;
  }
  // Not queued: said, with the line as typed, so that nothing the user typed is lost unseen.
  Screen& scr = ctx.screen;
  ClearScreen(scr);
  Locate(scr, 3, 1, false);
  PrintLine(scr, change.message(sjis(" 送信テキストに書き込めません")));
  PrintLine(scr, sjis(" 入れられなかった行: ") + std::string(line));
  WaitAnyKey(scr);
  return ctx.lastError;
}

void EditSendTextFile(Context& ctx) { RunEditor(ctx.screen, ctx.settings.EDITOR, ctx.net.sendTextFile); }

} // namespace zelk
