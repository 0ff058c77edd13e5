// Composing: the work file, the editor, and the append to the send-text file.
#include "members/members.h"

#include "platform/files.h"
#include "platform/process.h"
#include "screen/screen.h"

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

// Appends the edited work file and its closing lines. 0 or a DOS error.
int appendMessage(const std::string& workPath, std::string_view sendTextFile,
                  std::optional<std::string_view> signature) {
  platform::File work;
  int err = work.open(workPath, platform::OpenMode::Input);
  if (err != 0) return err;
  platform::File out;
  err = out.open(sendTextFile, platform::OpenMode::Append);
  if (err != 0) return err;
  std::string line;
  for (;;) {
    int readErr = work.readLine(line);
    if (readErr == platform::kPastEnd) break;
    if (readErr != 0) return readErr;
    err = out.writeLine(line);
    if (err != 0) return err;
  }
  err = out.writeLine("");
  if (err == 0 && signature) err = out.writeLine(*signature);
  if (err == 0) err = out.writeLine("/es");
  int closeErr = out.close();
  return err != 0 ? err : closeErr;
}

} // namespace

bool Compose(Context& ctx, const std::vector<std::string>& preparedLines,
             std::string_view sendTextFile, std::optional<std::string_view> signature) {
  const std::string& workPath = ctx.composeFile;
  ctx.lastError = 0;
  int err = writeWorkFile(workPath, preparedLines);
  long before = 0;
  if (err == 0) err = platform::fileSize(workPath, before);
  if (err != 0) {
    ctx.lastError = err;
    platform::deleteFiles(workPath);
    return false;
  }

  RunEditor(ctx.screen, ctx.settings.EDITOR, workPath);

  long after = 0;
  if (platform::fileSize(workPath, after) != 0 || after <= before) {
    // Left without adding text (or the editor never ran): nothing is queued.
    platform::deleteFiles(workPath);
    return false;
  }
  err = appendMessage(workPath, sendTextFile, signature);
  if (err != 0) {
    ctx.lastError = err;
    return false;
  }
  platform::deleteFiles(workPath);
  return true;
}

int AppendCommandLine(Context& ctx, std::string_view line) {
  ctx.lastError = 0;
  platform::File out;
  int err = out.open(ctx.net.sendTextFile, platform::OpenMode::Append);
  if (err == 0) {
    err = out.writeLine(line);
    int closeErr = out.close();
    if (err == 0) err = closeErr;
  }
  ctx.lastError = err;
  return err;
}

void EditSendTextFile(Context& ctx) {
  RunEditor(ctx.screen, ctx.settings.EDITOR, ctx.net.sendTextFile);
}

} // namespace zelk
