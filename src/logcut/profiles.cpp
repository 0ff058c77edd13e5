// Member profiles: one file PROF_DIR + ID + ".PRF" per profile screen, and the handle of its
// header into the ID table.
#include "logcut/handlers.h"
#include "logcut/records_cut.h"
#include "netdb/netdb.h"
#include "textutil/textutil.h"

#include <memory>

namespace zelk::logcut {

namespace {

using platform::File;
using platform::OpenMode;

bool isProfileHeader(std::string_view line) { return beginsWith(line, "== Profile  "); }

bool endsProfiles(std::string_view line) {
  static const std::string profile = sjis("プロフィール ");
  static const std::string whose = sjis("誰のプロフィールを見ますか");
  return beginsWith(line, profile) || beginsWith(line, whose) || isMainMenuPrompt(line);
}

// Bytes of text from 1-based column from, at most length of them (none when length <= 0).
std::string slice(std::string_view text, long from, long length) {
  if (from < 1 || length <= 0 || static_cast<size_t>(from) > text.size()) return {};
  return std::string(text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(length)));
}

// Starts the profile of header h: its handle into the ID table, the announcement and the new
// profile file. Returns false when the ID cannot name a file (the profile is then skipped).
bool startProfile(RunState& run, File& vid, bool vidOk, const std::string& h, platform::AtomicFile& out) {
  Context& ctx = run.ctx;
  // The ID runs from column 13 to the next blank, or to the end of a line without one.
  std::string id = fromColumn(h, 13);
  id = id.substr(0, id.find(' '));
  const std::string& sysop = ctx.settings.SYSOPID;
  const long len = static_cast<long>(h.size());

  long n = 0;
  std::string handle;
  if (!sysop.empty() && toUpperAscii(trim(id)) == sysop) {
    const long sl = static_cast<long>(sysop.size());
    n = 1;
    handle = slice(h, sl + 14, len - sl - 16);
  } else {
    const long member = memberNumber(ctx.memberIds(), id);
    n = member > 0 ? member + 1 : 0;
    handle = slice(h, 22, len - 24);
  }
  handle = HandleRecord::fromHandle(handle).handle();

  if (!isSafeLogName(id)) {
    static const std::string why = sjis("×ファイル名にできないIDのプロフィールは切り出しません : ");
    run.toCutLog(why + id);
    return false;
  }
  if (vidOk && n >= 1) noteError(ctx, PutHandle(run, vid, n, handle));

  static const std::string screenHead = sjis("◇Cut Profile◆ : ");
  static const std::string logHead = sjis("◇プロフィールを切り出しました◆ : ");
  run.announce(padToColumn(screenHead + id, 38) + handle, padToColumn(logHead + id, 46) + handle);

  return noteError(ctx, out.open(ctx.settings.PROF_DIR + id + netdb::kProfileExt, run.txn)) == 0 &&
         noteError(ctx, out.writeLine(h)) == 0;
}

} // namespace

bool CutProfiles(RunState& run, LogReader& log, std::string& line) {
  Context& ctx = run.ctx;
  File local;
  bool vidOk = false;
  File& vid = IdTableFor(run, local, vidOk);

  // Each profile file replaces an older one only once its screen has been read to the end.
  auto out = std::make_unique<platform::AtomicFile>();
  bool ok = startProfile(run, vid, vidOk, line, *out);
  auto finish = [&] {
    if (ok) noteError(ctx, out->commit());
  };

  for (;;) {
    if (!nextSectionLine(log, line)) {
      finish();
      return false;
    }
    if (endsProfiles(line)) {
      finish();
      return true;
    }
    if (isProfileHeader(line)) {
      finish();
      out = std::make_unique<platform::AtomicFile>();
      ok = startProfile(run, vid, vidOk, line, *out);
      continue;
    }
    if (ok) ok = noteError(ctx, out->writeLine(line)) == 0;
  }
}

} // namespace zelk::logcut
