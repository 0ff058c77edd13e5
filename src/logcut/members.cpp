// The ID table ZELK.VID: handles from message headers and the host's member lists, and the
// member list export (.usr).
#include "logcut/handlers.h"
#include "logcut/records_cut.h"
#include "textutil/textutil.h"

namespace zelk::logcut {

namespace {

using platform::File;
using platform::OpenMode;

// One sender line of a message header: the sender's ID in columns 53-60, the handle from 62.
void noteSender(RunState& run, File& vid, const std::string& line) {
  Context& ctx = run.ctx;
  const std::string id = columns(line, 53, 60);
  if (isGuestId(ctx.memberIds(), id)) return;
  const long n = idTableRecord(ctx.memberIds(), id);
  if (n < 1) return;
  const std::string now = HandleRecord::fromHandle(fromColumn(line, 62)).handle();
  const std::string before = HandleAt(run, vid, n);
  if (now == before) return;
  static const std::string arrow = sjis("→");
  const std::string change = id + " [" + before + "] " + arrow + " [" + now + "]";
  run.announce(change, change);
  noteError(ctx, PutHandle(run, vid, n, now));
}

// The common loop of the two member lists: the line under the header is discarded, then one
// member per line up to an empty line.
template <typename OnMember> bool readMemberLines(LogReader& log, std::string& line, OnMember onMember) {
  if (!nextSectionLine(log, line)) return false;
  for (;;) {
    if (!nextSectionLine(log, line)) return false;
    if (line.empty()) return true;
    onMember(line);
  }
}

} // namespace

bool TrackHandles(RunState& run, LogReader& log, std::string& line) {
  File local;
  bool vidOk = false;
  File& vid = IdTableFor(run, local, vidOk);
  static const std::string news = sjis("重要ニュースを");
  for (;;) {
    if (beginsWith(line, "  Mess:"))
      UpdateMessBoard(run, log, line);
    else if (vidOk && beginsWith(line, "Mes:"))
      noteSender(run, vid, line);
    if (!nextSectionLine(log, line)) return false;
    if (isMainMenuPrompt(line) || isSubMenuPrompt(line) || beginsWith(line, news)) return true;
  }
}

bool CutMemberList(RunState& run, LogReader& log, std::string& line) {
  Context& ctx = run.ctx;
  static const std::string toScreen = sjis("◎Cut UserList◎");
  static const std::string toLog = sjis("◎ユーザーリストを切り出しました◎");
  run.announce(toScreen, toLog);
  File local;
  bool vidOk = false;
  File& vid = IdTableFor(run, local, vidOk);
  return readMemberLines(log, line, [&](const std::string& member) {
    const long n = idTableRecord(ctx.memberIds(), columns(member, 1, 8));
    if (vidOk && n >= 1) noteError(ctx, PutHandle(run, vid, n, trimRight(columns(member, 11, 28))));
  });
}

bool CutAccessMemberList(RunState& run, LogReader& log, std::string& line) {
  Context& ctx = run.ctx;
  static const std::string toScreen = sjis("○ｱｸｾｽﾛｸﾞからUserList更新中○");
  run.toScreen(toScreen);
  File local;
  bool vidOk = false;
  File& vid = IdTableFor(run, local, vidOk);
  return readMemberLines(log, line, [&](const std::string& member) {
    const std::string id = columns(member, 1, 8);
    if (isGuestId(ctx.memberIds(), id)) return;
    const long n = idTableRecord(ctx.memberIds(), id);
    if (vidOk && n >= 1) noteError(ctx, PutHandle(run, vid, n, trimRight(columns(member, 10, 27))));
  });
}

void WriteMemberExport(RunState& run) {
  Context& ctx = run.ctx;
  if (ctx.settings.LISTOUT_DIR == "NONE") return;
  std::string table;
  long size = 0;
  if (platform::fileSize(databaseFile(ctx, netdb::kIdTableFile), size, run.txn) == 0)
    noteError(ctx, platform::readWholeFile(databaseFile(ctx, netdb::kIdTableFile), table, run.txn));
  const long count = (static_cast<long>(table.size()) + kHandleRecordLength / 2) / kHandleRecordLength;

  std::string text;
  for (long n = 1; n <= count; ++n) {
    const size_t at = static_cast<size_t>(n - 1) * kHandleRecordLength;
    const std::string handle =
        HandleRecord::fromRecord(std::string_view(table).substr(at, kHandleRecordLength)).handle();
    if (!handle.empty()) text += padToColumn(memberId(ctx.memberIds(), n), 11) + handle + "\r\n";
  }
  // An export that would not change is left as it is: most runs meet no new handle.
  const std::string path = ctx.settings.LISTOUT_DIR + ctx.net.header + netdb::kMemberListExt;
  std::string now;
  if (platform::readWholeFile(path, now, run.txn) == 0 && now == text) return;
  platform::AtomicFile out;
  if (noteError(ctx, out.open(path, run.txn)) != 0) return;
  if (noteError(ctx, out.write(text)) != 0) return;
  noteError(ctx, out.commit());
}

} // namespace zelk::logcut
