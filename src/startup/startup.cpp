// Start-up of zelk up to the point where the main browser takes over.
#include "startup/startup.h"

#include "platform/files.h"
#include "platform/process.h"
#include "platform/sjis.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

#include <utility>

namespace zelk {

// The braces fill the struct by position, so the order here has to follow the fields TMP, PATH,
// ZELK.
StartupEnvironment StartupEnvironment::fromProcess() {
  return {platform::getEnv("TMP"), platform::getEnv("PATH"), platform::getEnv("ZELK")};
}

std::string TempDirFrom(std::string_view tmpVar) {
  if (tmpVar.empty()) return "A:\\";
  // Mode 2 upper-cases the value and ends it in a separator so that file names can be appended:
  // "c:\tmp" becomes "C:\TMP\", while a bare "C:" stays as it is.
  return S_EN(std::string(tmpVar), 2);
}

std::string FindConfigDir(Context& ctx, std::string_view pathVar, std::string_view zelkVar) {
  ctx.configDir.clear();
  // configPlaces collects the places searched, in order; the empty first entry stands for the
  // current directory.
  ctx.configPlaces.assign(1, "");
  if (ProbeFile(ctx, kConfigFileName) == 0) return ctx.configDir;
  if (!pathVar.empty()) {
    std::string path(pathVar);
    // One closing ";" is dropped, or S_SEPARA would count an empty element after it, which would
    // probe the current directory again.
    if (path.back() == ';') path.pop_back();
    // S_SEPARA fills fields from index 1 and throws FatalError when the table is too short, so
    // there is one spare entry plus one per field: "A;B;C" needs 4. Counting bytes is enough
    // because ";" is never a Shift-JIS trail byte.
    StringTable elements(2);
    for (char c : path) elements.resize(elements.size() + (c == ';' ? 1 : 0));
    int count = 0;
    S_SEPARA(count, elements, path, ";");
    for (int i = 1; i <= count; ++i) {
      // as_const picks the S_EN overload that works on a copy; the other one would upper-case the
      // element itself, which is recorded below as written.
      std::string candidate = S_EN(std::as_const(elements[static_cast<size_t>(i)]), 2);
      ctx.configPlaces.push_back(elements[static_cast<size_t>(i)]); // as the user wrote it
      if (ProbeFile(ctx, candidate + kConfigFileName) == 0) {
        ctx.configDir = candidate;
        break;
      }
    }
  }
  if (!zelkVar.empty()) {
    // ZELK is taken without a probe, so it replaces a directory where PATH did find the file even
    // if it holds none itself.
    ctx.configDir = S_EN(std::string(zelkVar), 2);
    ctx.configPlaces.emplace_back(zelkVar);
  }
  return ctx.configDir;
}

std::string FindConfigDir(Context& ctx) {
  return FindConfigDir(ctx, platform::getEnv("PATH"), platform::getEnv("ZELK"));
}

std::string CommandTailFromArgs(const std::vector<std::string>& args) {
  std::string joined;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += args[i];
  }
  // Bytes that are not UTF-8 are passed on as they are (a Shift-JIS argument stays itself).
  std::string tail = platform::utf8ToSjis(joined, platform::Unconvertible::KeepBytes);
  // A tail of blanks alone gives npos and becomes the empty string, which LoadStartNet treats as
  // no argument.
  size_t first = tail.find_first_not_of(' ');
  return toUpperAscii(first == std::string::npos ? std::string_view{} : std::string_view(tail).substr(first));
}

std::string SetArgumentFromTail(Context& ctx) {
  ctx.argFile = ctx.commandTail;
  // S_FDEV also strips the blanks from argFile, which is why it gets a copy and commandTail keeps
  // its own. The extension is what follows the first "."; the comparison below relies on the tail
  // being upper-cased already.
  S_FDEV(ctx.argBase, ctx.argExt, ctx.argFile);
  if (ctx.argExt != "QMV" && ctx.argExt != "LOG") return ctx.commandTail;
  std::vector<std::string_view> chars = splitChars(ctx.argBase);
  // A base shorter than the four-digit board number holds no header to cut off; the whole
  // base is then the best guess and names itself in the "not found" message.
  if (chars.size() < 4) return ctx.argBase;
  std::string header;
  // Drops the last four characters, counted as characters so that no kanji is split: "ABC0012"
  // gives "ABC", and a base of exactly four gives an empty header.
  for (size_t i = 0; i + 4 < chars.size(); ++i) header += chars[i];
  return header;
}

std::string NetNameFor(const Context& ctx, std::string_view header) {
  std::string name;
  for (int i = 1; i <= ctx.netCount; ++i)
    if (ctx.nets[static_cast<size_t>(i)].header == header) name = ctx.nets[static_cast<size_t>(i)].name;
  return name;
}

// The order matters: LoadNetSettings finds the section by ctx.net.header, and the send-text file
// needs the TEXT setting and log-file header it loads. If it throws, the new header and name are
// already in place.
void MakeNetCurrent(Context& ctx, std::string header, std::string name) {
  ctx.net.header = std::move(header);
  ctx.net.name = std::move(name);
  LoadNetSettings(ctx);
  ctx.net.sendTextFile = SendTextFileFor(ctx);
}

// Derived from a copy: the setting stays as written (zelkcfg saves what it holds).
std::string SendTextFileFor(const Context& ctx) {
  // With TEXT "C:\TEXT" and log-file header "ABC" this gives "C:\TEXT\ABC.TXT"; an empty TEXT adds
  // no directory.
  return S_EN(ctx.settings.TEXT, 2) + ctx.net.logHeader + ".TXT";
}

std::vector<std::string> UnmappedDriveWarnings(const Context& ctx) {
  const Settings& s = ctx.settings;
  const std::pair<const char*, const std::string*> places[] = {
      {"TMP", &ctx.tempDir},     {"ZELK", &ctx.configDir},  {"UP_DIR", &s.UP_DIR},
      {"DOWN_DIR", &s.DOWN_DIR}, {"PAD", &s.PAD},           {"TEXT", &s.TEXT},
      {"KTX", &s.KTX},           {"WTERM", &s.WTERM},       {"AIRCRAFT", &s.AIRCRAFT},
      {"LOG_DIR", &s.LOG_DIR},   {"MAKE_DIR", &s.MAKE_DIR}, {"PROF_DIR", &s.PROF_DIR},
      {"HOSOKU", &s.HOSOKU},     {"MAIL_DIR", &s.MAIL_DIR}, {"LISTOUT_DIR", &s.LISTOUT_DIR},
  };
  std::vector<std::string> out;
  for (const auto& [key, value] : places) {
    // Empty values, such as a configDir that means the current directory, are skipped first; the
    // drive letter below is read from the first character and needs one.
    if (value->empty() || !platform::hasUnmappedDrive(*value)) continue;
    char drive = static_cast<char>(toUpperAscii(value->substr(0, 1))[0]);
    out.push_back(sjis("警告: ") + key + " (" + *value + ") " + sjis("のドライブ ") + drive +
                  sjis(": が割り当てられていません。環境変数 ZELK_DRIVES で ") + drive +
                  sjis("=ディレクトリ を指定してください"));
  }
  // The scratch directory is chosen at start-up, so a $TMPDIR passed over is said once here.
  if (const std::string tmp = platform::scratchDirWarning(); !tmp.empty())
    out.push_back(sjis("警告: ") + platform::utf8ToSjis(tmp, platform::Unconvertible::KeepBytes));
  return out;
}

std::string UnknownConversionMessage(std::string_view commandTail) {
  const std::string what =
      trimRightAscii(commandTail.size() > 6 ? commandTail.substr(6) : std::string_view{});
  // The user's text is joined in as it stands because it is Shift-JIS already; sjis() takes UTF-8
  // literals and throws on anything else.
  return sjis("zelk: /CONV=") + what +
         sjis(" は変換できません。変換できる形式: .BRD .MBD .BRF .FBD .FIL .QMV .USR .VID") +
         sjis(" (ネットIDヘッダを続けて: /CONV=ZELK.VID ABC)");
}

// The match is case-sensitive and relies on CommandTailFromArgs having upper-cased the tail; a
// shorter tail simply compares unequal.
bool IsConversionTail(std::string_view commandTail) { return commandTail.substr(0, 6) == "/CONV="; }

ConversionRequest ParseConversion(std::string_view commandTail) {
  std::string rest = trimRightAscii(commandTail.size() > 6 ? commandTail.substr(6) : std::string_view{});
  // Sized as in FindConfigDir, so words[1] exists even when nothing follows "/CONV=". For
  // "/CONV=ZELK.VID ABC" words[1] is "ZELK.VID" and words[2] is "ABC".
  StringTable words(2);
  for (char c : rest) words.resize(words.size() + (c == ' ' ? 1 : 0));
  int count = 0;
  S_SEPARA(count, words, rest, " ");
  std::string base, ext;
  S_FDEV(base, ext, words[1]);

  ConversionRequest req;
  struct ListPair {
    const char* ext;
    const char* from;
    const char* to;
    int direction;
  };
  // The first column is compared with the extension from S_FDEV, which has no dot. Because that
  // splits at the first ".", "A.B.BRD" yields "B.BRD", matches no row and leaves the kind Unknown.
  static constexpr ListPair lists[] = {
      {"BRD", ".BRD", ".MBD", 1}, {"MBD", ".MBD", ".BRD", 0}, {"BRF", ".BRF", ".FBD", 1},
      {"FBD", ".FBD", ".BRF", 0}, {"FIL", ".FIL", ".QMV", 1}, {"QMV", ".QMV", ".FIL", 0},
  };
  for (const ListPair& p : lists) {
    if (ext == p.ext) {
      req.kind = ConversionRequest::Kind::List;
      req.sourceExt = p.from;
      req.targetExt = p.to;
      req.direction = p.direction;
      req.base = base;
      return req;
    }
  }
  if (ext == "VID") {
    req.kind = ConversionRequest::Kind::IdTable;
    req.direction = 0;
    // The net ID header is the second word here, whereas USR takes it from the file's base name.
    // Without a blank in the request the table ends at words[1], hence the check on count.
    req.base = count >= 2 ? words[2] : std::string();
  } else if (ext == "USR") {
    req.kind = ConversionRequest::Kind::IdTable;
    req.direction = 1;
    req.base = base;
  }
  return req;
}

void PrepareStartUp(Context& ctx, const StartupEnvironment& env, std::string commandTail) {
  DetectScreenRows(ctx.screen);
  ClearScreen(ctx.screen);
  ctx.lastError = 0;
  ctx.tempDir = TempDirFrom(env.TMP);
  FindConfigDir(ctx, env.PATH, env.ZELK);
  ctx.cursors = MenuCursors{};
  // tempDir must be set by now; it ends in a separator or is a bare drive, so the name is appended
  // directly.
  ctx.composeFile = ctx.tempDir + "ZELKtext.tmp";
  ctx.commandTail = std::move(commandTail);
}

void EndProgram(Context& ctx, int status, std::vector<std::string> lines) {
  if (ctx.screen.con.isInteractive())
    for (const std::string& l : lines) PrintLine(ctx.screen, l);
  throw ProgramExit{status, std::move(lines)};
}

// Returned, not thrown, so that a batch caller can hand it to LoadStartNet, which ends with it
// only if the menu would be needed.
ProgramExit NetHeaderNeeded() {
  return ProgramExit{kExitConfigError, {sjis("ネットが複数あります。ネットIDヘッダを指定してください")}};
}

namespace {
// A net another zelk has open: the menu when there is one to choose from, else the end.
void openNetOrMenu(Context& ctx, bool allowMenu) {
  const std::string refused = OpenNetDatabase(ctx);
  if (refused.empty()) return;
  if (allowMenu && ctx.netCount > 1) {
    PrintLine(ctx.screen, refused);
    WaitAnyKey(ctx.screen);
    // SelectNet opens the chosen net's database itself, so nothing is left to lock on return.
    SelectNet(ctx);
    return;
  }
  EndProgram(ctx, 1, {refused});
}
} // namespace

void LoadStartNet(Context& ctx, const std::optional<ProgramExit>& withoutMenu) {
  // Passing withoutMenu also keeps openNetOrMenu from falling back to the menu: a refused net then
  // ends the program with status 1, not with withoutMenu's status.
  const bool allowMenu = !withoutMenu;
  // Comes first because it fills the net table and netCount, on which the name lookup and the
  // choice of the menu depend.
  LoadCommonSettings(ctx);
  if (!ctx.commandTail.empty()) {
    std::string header = SetArgumentFromTail(ctx);
    std::string name = NetNameFor(ctx, header);
    MakeNetCurrent(ctx, std::move(header), std::move(name));
    openNetOrMenu(ctx, allowMenu);
    return;
  }
  if (ctx.netCount > 1) {
    if (withoutMenu) EndProgram(ctx, withoutMenu->status, withoutMenu->messages);
    SelectNet(ctx);
    return;
  }
  // No net or one net: entry 1 (empty when the file names none, and then its missing section
  // ends the program with the loader's message).
  const NetEntry& first = ctx.nets[1];
  MakeNetCurrent(ctx, first.header, first.name);
  openNetOrMenu(ctx, allowMenu);
}

} // namespace zelk
