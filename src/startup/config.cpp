// The ZELK.CFG loaders of zelk.
#include "startup/startup.h"

#include "netdb/cfgsection.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sjis.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

#include <algorithm>

namespace zelk {
namespace {

constexpr std::string_view kBpsKey = "BPS";
constexpr std::string_view kRate2Key = "RATE2";

} // namespace

const std::vector<SettingTarget>& CommonSettingTargets() {
  static const std::vector<SettingTarget> t = {
      {"EDITOR", &Settings::EDITOR},
      {"PAGER", &Settings::PAGER},
      {"LZH_UT", &Settings::LZH_UT},
      {"FIND", &Settings::FIND},
      {"UP_DIR", &Settings::UP_DIR},
      {"DOWN_DIR", &Settings::DOWN_DIR},
      {"PAD", &Settings::PAD},
      {"TEXT", &Settings::TEXT},
      {"BPS", &Settings::BPS},
      {"RATE", nullptr, &Settings::RATE},
      {"YOUR_UP", &Settings::YOUR_UP},
      {"UNKNOWN", &Settings::UNKNOWN},
      {"KTX", &Settings::KTX},
      {"WTERM", &Settings::WTERM},
      {"AIRCRAFT", &Settings::AIRCRAFT},
      {"SORT", nullptr, &Settings::SORT},
      {"B_MAIL", nullptr, &Settings::B_MAIL},
      {"UPCHECK", nullptr, &Settings::UPCHECK},
      {"UPPADCHECK", nullptr, &Settings::UPPADCHECK},
      {"MAILCUT", nullptr, &Settings::MAILCUT},
      {"ID_MAIL", nullptr, &Settings::ID_MAIL},
      {"NEWFILE", nullptr, &Settings::NEWFILE},
      {"FILELIST", nullptr, &Settings::FILELIST},
      {"MAILPOINT", nullptr, &Settings::MAILPOINT},
      {"LOGWILD", nullptr, &Settings::LOGWILD},
      {"FILEHEADER", nullptr, &Settings::FILEHEADER},
  };
  return t;
}

// RATE2 has no Settings member: it goes into the context's current rate.
const std::vector<SettingTarget>& NetSettingTargets() {
  static const std::vector<SettingTarget> t = {
      {"LOG_DIR", &Settings::LOG_DIR},
      {"MAKE_DIR", &Settings::MAKE_DIR},
      {"PROF_DIR", &Settings::PROF_DIR},
      {"HOSOKU", &Settings::HOSOKU},
      {"MAIL_DIR", &Settings::MAIL_DIR},
      {"LISTOUT_DIR", &Settings::LISTOUT_DIR},
      {"ID", &Settings::ID},
      {"INYO", &Settings::INYO},
      {"SIGN", &Settings::SIGN},
      {"SYSOPID", &Settings::SYSOPID},
      {"GUESTID", &Settings::GUESTID},
      {"RATE2"},
  };
  return t;
}

const SettingTarget* FindSettingTarget(const std::vector<SettingTarget>& table, std::string_view upperKey) {
  for (const SettingTarget& t : table)
    if (t.name == upperKey) return &t;
  return nullptr;
}

namespace {

std::string textValue(const ConfigKey& key, const std::string& valueLine) {
  return key.kind == ValueKind::Item ? ReadItemValue(valueLine) : valueLine;
}

[[noreturn]] void endProgram(Context& ctx, std::vector<std::string> lines) {
  EndProgram(ctx, kExitConfigError, std::move(lines));
}

[[noreturn]] void configMistake(Context& ctx, std::string detail = {}) {
  std::vector<std::string> lines{sjis("ZELK.CFG 内に間違いがあります")};
  if (!detail.empty()) lines.push_back(std::move(detail));
  endProgram(ctx, lines);
}

// No ZELK.CFG: where zelk looked, as the host names the places, and how to get one.
std::vector<std::string> missingConfigLines(const Context& ctx) {
  const bool absent = ctx.lastError == 0 || ctx.lastError == platform::kFileNotFound ||
                      ctx.lastError == platform::kPathNotFound;
  if (!absent) {
    return {platform::fileFailureText(sjis("ZELK.CFG を読めません"), ctx.configFile(), ctx.lastError)};
  }
  const std::vector<std::string> dirs =
      ctx.configPlaces.empty() ? std::vector<std::string>{ctx.configDir} : ctx.configPlaces;
  std::string places;
  for (const std::string& d : dirs) {
    if (!places.empty()) places += ", ";
    places += d.empty()
                  ? platform::utf8ToSjis(platform::currentDirectory(), platform::Unconvertible::KeepBytes) +
                        sjis(" (カレントディレクトリ)")
                  : d;
  }
  return {sjis("ZELK.CFG が見つかりません。探した場所: ") + places,
          sjis("zelkcfg で作るか、環境変数 ZELK に ZELK.CFG のあるディレクトリを指定してください")};
}

// A number outside the 16-bit range is a mistake in the file, not something to wrap or clamp
// silently: the user is told which line and key.
int numberOrEnd(Context& ctx, std::string_view key, size_t keyLine, const std::string& valueLine) {
  std::optional<int> n = ReadNumberValue(valueLine);
  if (!n) configMistake(ctx, netdb::NumberRangeMistake(key, keyLine, valueLine));
  return *n;
}

// The file's lines; a UTF-8 file that Shift-JIS cannot hold is refused, saying so.
netdb::CfgText decodeOrEnd(Context& ctx, std::string_view bytes) {
  netdb::CfgText text;
  if (std::string refused = netdb::DecodeConfig(bytes, text); !refused.empty()) configMistake(ctx, refused);
  return text;
}

// The net list starting at index i; returns the index of its end line.
size_t readNetList(Context& ctx, const std::vector<std::string>& lines, size_t i) {
  const size_t startLine = i + 1;
  ctx.netCount = 0;
  for (++i;; i += 2) {
    if (i >= lines.size()) configMistake(ctx, netdb::NetListUnterminatedMistake(startLine));
    const std::string upper = toUpperAscii(lines[i]);
    if (upper == netdb::kNetListEnd) return i;
    if (ctx.netCount == kMaxNets) configMistake(ctx, sjis("ネットは 99 個までしか登録できません"));
    if (i + 1 >= lines.size()) configMistake(ctx, netdb::NetNameMissingMistake(i + 1, lines[i]));
    NetEntry& e = ctx.nets[static_cast<size_t>(++ctx.netCount)];
    e.header = upper;
    e.name = lines[i + 1];
  }
}

void setLineSpeeds(Context& ctx, const std::string& bps) {
  StringTable parts(1);
  int count = 0;
  // S_SEPARA appends to entries 1..count; give it room for every field, then keep the first
  // ten (the table's bound) and drop the rest.
  size_t fields = 1;
  for (char c : bps) fields += c == ',' ? 1 : 0;
  parts.resize(fields + 1);
  S_SEPARA(count, parts, bps, ",");
  for (std::string& s : ctx.lineSpeeds) s.clear();
  ctx.lineSpeedCount = std::min(count, kMaxLineSpeeds);
  for (int i = 1; i <= ctx.lineSpeedCount; ++i)
    ctx.lineSpeeds[static_cast<size_t>(i)] = parts[static_cast<size_t>(i)];
}

} // namespace

std::string LogFileHeader(const Settings& s, std::string_view netHeader) {
  const std::string& dir = s.LOG_DIR;
  // An empty LOG_DIR holds no header; taking "" would name files ".TXT" and match every log.
  if (s.FILEHEADER != 1 || dir.empty()) return std::string(netHeader);
  // The name after the directory part, whichever separator ends it ("\", "/" or a drive's
  // ":", character-wise); a LOG_DIR that is only a directory names no header.
  std::string name = dir, directory;
  S_GETPAT(name, directory);
  if (name.empty()) return std::string(netHeader);
  return name;
}

void ParseCommonSettings(Context& ctx, std::string_view cfgBytes, bool fileOpened) {
  Settings& s = ctx.settings;
  ctx.configWarnings.clear();
  if (fileOpened) {
    const netdb::CfgText text = decodeOrEnd(ctx, cfgBytes);
    const std::vector<std::string>& lines = text.lines;
    if (lines.empty()) configMistake(ctx, netdb::EmptyFileMistake());
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string upper = toUpperAscii(lines[i]);
      if (upper == netdb::kNetListStart) {
        i = readNetList(ctx, lines, i);
        continue;
      }
      const SettingTarget* t = FindSettingTarget(CommonSettingTargets(), upper);
      // A key on the last line has no value line: the setting keeps its value.
      if (!t || i + 1 >= lines.size()) continue;
      const std::string& value = lines[++i];
      if (t->number) {
        s.*(t->number) = numberOrEnd(ctx, t->name, i, value);
      } else {
        s.*(t->text) = textValue(*netdb::FindCommonKey(t->name), value);
        if (t->name == kBpsKey) setLineSpeeds(ctx, s.BPS);
      }
    }
    ctx.configWarnings = netdb::ConfigWarnings(text);
  }
  ctx.commonRate = s.RATE;
  ctx.currentRate = s.RATE;
  s.UP_DIR = S_EN(s.UP_DIR, 2);
  s.DOWN_DIR = S_EN(s.DOWN_DIR, 2);
}

void ParseNetSettings(Context& ctx, std::string_view cfgBytes, bool fileOpened) {
  Settings& s = ctx.settings;
  ctx.currentRate = ctx.commonRate;
  netdb::NetSection section;
  if (fileOpened) section = netdb::ReadNetSection(decodeOrEnd(ctx, cfgBytes).lines, ctx.net.header);
  // Without the file there is no net to name: say that the file is missing, and where.
  if (!fileOpened) endProgram(ctx, missingConfigLines(ctx));
  if (!section.found)
    endProgram(ctx, {ctx.net.name + " : " + ctx.net.header + sjis(" に関する設定が見つかりません")});
  if (section.unterminatedLine != 0)
    configMistake(ctx, netdb::UnterminatedSectionMistake(section, ctx.net.header));
  for (const netdb::CfgValue& v : section.values) {
    if (v.key->name == kRate2Key)
      ctx.currentRate = numberOrEnd(ctx, v.key->name, v.keyLine, v.value);
    else
      s.*(FindSettingTarget(NetSettingTargets(), v.key->name)->text) = textValue(*v.key, v.value);
  }

  s.MAKE_DIR = S_EN(s.MAKE_DIR, 2);
  s.PROF_DIR = S_EN(s.PROF_DIR, 2);
  s.HOSOKU = S_EN(s.HOSOKU, 2);
  s.MAIL_DIR = S_EN(s.MAIL_DIR, 2);
  s.LISTOUT_DIR = toUpperAscii(s.LISTOUT_DIR);
  if (s.LISTOUT_DIR != "NONE") s.LISTOUT_DIR = S_EN(s.LISTOUT_DIR, 2);
  s.SYSOPID = trimRight(toUpperAscii(s.SYSOPID));
  s.GUESTID = trimRight(toUpperAscii(s.GUESTID));
  s.sysopIdLength = static_cast<int>(s.SYSOPID.size());
  s.guestIdLength = static_cast<int>(s.GUESTID.size());
  ctx.net.logHeader = LogFileHeader(s, ctx.net.header);
}

namespace {
// The whole file on a handle of our own; a file that cannot be read is "not opened".
bool readConfig(Context& ctx, std::string& bytes) {
  int err = platform::readWholeFile(ctx.configFile(), bytes);
  if (err != 0) {
    ctx.lastError = err;
    return false;
  }
  return true;
}
} // namespace

void LoadCommonSettings(Context& ctx) {
  std::string bytes;
  bool opened = readConfig(ctx, bytes);
  ParseCommonSettings(ctx, bytes, opened);
}

void LoadNetSettings(Context& ctx) {
  std::string bytes;
  bool opened = readConfig(ctx, bytes);
  ParseNetSettings(ctx, bytes, opened);
}

} // namespace zelk
