// What a user should hear of when a net opens: ZELK.CFG's warnings, directories on unmapped
// drives, a missing log directory, and the missing directories zelk writes into, with the
// offer to make them.
#include "startup/startup.h"

#include "netdb/cfgsection.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

namespace zelk {
namespace {

// The directories of the current net that zelk writes into and does not make itself, and the
// log directory, which only the terminal program fills. The cut makes MAKE_DIR, PROF_DIR,
// HOSOKU and MAIL_DIR on its own.
std::vector<netdb::DirectorySetting> checkedDirectories(const Context& ctx) {
  const Settings& s = ctx.settings;
  std::string logName = s.LOG_DIR, logDir;
  S_GETPAT(logName, logDir); // LOG_DIR may end in a log-file header
  return {{"UP_DIR", s.UP_DIR},      {"DOWN_DIR", s.DOWN_DIR},       {"PAD", S_EN(s.PAD, 2)},
          {"TEXT", S_EN(s.TEXT, 2)}, {"LISTOUT_DIR", s.LISTOUT_DIR}, {"LOG_DIR", logDir, /*makeable=*/false}};
}

// The directory as configured and, when it differs, as the host finds it.
std::string dirText(const netdb::DirectorySetting& d) {
  std::string host;
  (void)platform::resolvePath(d.dir, host); // unresolvable: shown as configured only
  const std::string hostSjis = platform::utf8ToSjis(host, platform::Unconvertible::KeepBytes);
  std::string bare = d.dir;
  while (!bare.empty() && platform::isPathSeparator(bare.back())) bare.pop_back();
  const bool same = hostSjis.empty() || equalsIgnoreCase(hostSjis, bare) || equalsIgnoreCase(hostSjis, d.dir);
  return std::string(d.key) + " " + d.dir + (same ? "" : " (" + hostSjis + ")");
}

// Every level of the directory, made as the cut makes its own; a setting that does not end
// in a separator (character-wise: a kanji's trail byte 5Ch is none) names the last level too.
int makeDirectoryChain(const std::string& dir) {
  const std::vector<std::string_view> chars = splitChars(dir);
  const bool endsInSeparator =
      !chars.empty() && chars.back().size() == 1 && platform::isPathSeparator(chars.back()[0]);
  return platform::MakeDirChain(endsInSeparator || dir.empty() ? dir : dir + "\\");
}

void offerToMake(Context& ctx, const std::vector<netdb::DirectorySetting>& missing) {
  Screen& scr = ctx.screen;
  PrintLine(scr, sjis("次のディレクトリがありません。作成しますか？(y/n)"));
  for (const netdb::DirectorySetting& d : missing) PrintLine(scr, "  " + dirText(d));
  if (!AskYes(scr)) {
    PrintLine(scr, sjis("作成しませんでした。このままでは、そこに書く操作は失敗します"));
    return;
  }
  for (const netdb::DirectorySetting& d : missing) {
    const int err = makeDirectoryChain(d.dir);
    if (platform::directoryExists(d.dir))
      PrintLine(scr, sjis("作成しました: ") + dirText(d));
    else
      PrintLine(scr, sjis("作成できません (") + platform::dosErrorReason(err) + "): " + dirText(d));
  }
}

// The lines to say: ZELK.CFG's warnings, unmapped drives, a missing log directory (missing:
// the checked directories that do not exist).
std::vector<std::string> openWarnings(Context& ctx, const std::vector<netdb::DirectorySetting>& missing) {
  std::vector<std::string> out = std::move(ctx.configWarnings); // said once per run
  ctx.configWarnings.clear();
  for (std::string& w : UnmappedDriveWarnings(ctx)) out.push_back(std::move(w));
  for (const netdb::DirectorySetting& d : missing) {
    if (d.makeable) continue;
    out.push_back(sjis("警告: ログのディレクトリがありません: ") + dirText(d));
  }
  return out;
}

// The missing ones that zelk could make.
std::vector<netdb::DirectorySetting> makeable(std::vector<netdb::DirectorySetting> missing) {
  std::vector<netdb::DirectorySetting> out;
  for (netdb::DirectorySetting& d : missing)
    if (d.makeable && !platform::hasUnmappedDrive(d.dir)) out.push_back(std::move(d));
  return out;
}

} // namespace

void ShowNetNotices(Context& ctx, bool interactive) {
  Screen& scr = ctx.screen;
  // Each directory is looked at once for both lists.
  std::vector<netdb::DirectorySetting> checked = netdb::MissingDirectories(checkedDirectories(ctx));
  const std::vector<std::string> warnings = openWarnings(ctx, checked);
  const std::vector<netdb::DirectorySetting> missing = makeable(std::move(checked));
  if (warnings.empty() && missing.empty()) return;
  if (interactive) {
    ClearScreen(scr);
    Locate(scr, 3, 1, false);
  }
  for (const std::string& w : warnings) PrintLine(scr, w);
  if (!interactive) {
    for (const netdb::DirectorySetting& d : missing)
      PrintLine(scr, sjis("警告: ディレクトリがありません: ") + dirText(d));
    return;
  }
  if (!missing.empty()) offerToMake(ctx, missing);
  WaitAnyKey(scr);
  ClearScreen(scr);
}

} // namespace zelk
