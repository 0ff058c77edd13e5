// The ZELK.CFG loaders of zelk.
#include "startup/startup.h"

#include "platform/files.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

#include <algorithm>

namespace zelk {
namespace {

// Reads the file's bytes line by line the way the file layer reads a text file: lines end in
// LF or CR LF, the last line may lack its end.
class LineSource {
public:
  LineSource(std::string_view bytes, bool opened) : data_(bytes), opened_(opened) {}

  int readLine(std::string& line) {
    if (!opened_) return platform::kBadFileNumber;
    if (pos_ >= data_.size()) return platform::kPastEnd;
    size_t end = data_.find('\n', pos_);
    size_t next = end == std::string_view::npos ? data_.size() : end + 1;
    if (end == std::string_view::npos) end = data_.size();
    if (end > pos_ && data_[end - 1] == '\r') --end;
    line.assign(data_.substr(pos_, end - pos_));
    pos_ = next;
    return platform::kOk;
  }
  bool atEnd() const { return !opened_ || pos_ >= data_.size(); }

private:
  std::string_view data_;
  bool opened_;
  size_t pos_ = 0;
};

struct KeyTarget {
  ConfigKey key;
  std::string Settings::*text = nullptr;
  int Settings::*number = nullptr;
};

constexpr std::string_view kBpsKey = "BPS";
constexpr std::string_view kRate2Key = "RATE2";

const std::vector<KeyTarget>& commonTargets() {
  using K = ValueKind;
  static const std::vector<KeyTarget> t = {
      {{"EDITOR", K::Line}, &Settings::EDITOR},
      {{"PAGER", K::Line}, &Settings::PAGER},
      {{"LZH_UT", K::Line}, &Settings::LZH_UT},
      {{"FIND", K::Line}, &Settings::FIND},
      {{"UP_DIR", K::Line}, &Settings::UP_DIR},
      {{"DOWN_DIR", K::Line}, &Settings::DOWN_DIR},
      {{"PAD", K::Line}, &Settings::PAD},
      {{"TEXT", K::Line}, &Settings::TEXT},
      {{"BPS", K::Line}, &Settings::BPS},
      {{"RATE", K::Number}, nullptr, &Settings::RATE},
      {{"YOUR_UP", K::Line}, &Settings::YOUR_UP},
      {{"UNKNOWN", K::Line}, &Settings::UNKNOWN},
      {{"KTX", K::Line}, &Settings::KTX},
      {{"WTERM", K::Line}, &Settings::WTERM},
      {{"AIRCRAFT", K::Line}, &Settings::AIRCRAFT},
      {{"SORT", K::Number}, nullptr, &Settings::SORT},
      {{"B_MAIL", K::Number}, nullptr, &Settings::B_MAIL},
      {{"UPCHECK", K::Number}, nullptr, &Settings::UPCHECK},
      {{"UPPADCHECK", K::Number}, nullptr, &Settings::UPPADCHECK},
      {{"MAILCUT", K::Number}, nullptr, &Settings::MAILCUT},
      {{"ID_MAIL", K::Number}, nullptr, &Settings::ID_MAIL},
      {{"NEWFILE", K::Number}, nullptr, &Settings::NEWFILE},
      {{"FILELIST", K::Number}, nullptr, &Settings::FILELIST},
      {{"MAILPOINT", K::Number}, nullptr, &Settings::MAILPOINT},
      {{"LOGWILD", K::Number}, nullptr, &Settings::LOGWILD},
      {{"FILEHEADER", K::Number}, nullptr, &Settings::FILEHEADER},
  };
  return t;
}

// RATE2 has no Settings member: it goes into the context's current rate.
const std::vector<KeyTarget>& netTargets() {
  using K = ValueKind;
  static const std::vector<KeyTarget> t = {
      {{"LOG_DIR", K::Item}, &Settings::LOG_DIR},
      {{"MAKE_DIR", K::Item}, &Settings::MAKE_DIR},
      {{"PROF_DIR", K::Item}, &Settings::PROF_DIR},
      {{"HOSOKU", K::Item}, &Settings::HOSOKU},
      {{"MAIL_DIR", K::Item}, &Settings::MAIL_DIR},
      {{"LISTOUT_DIR", K::Item}, &Settings::LISTOUT_DIR},
      {{"ID", K::Line}, &Settings::ID},
      {{"INYO", K::Line}, &Settings::INYO},
      {{"SIGN", K::Line}, &Settings::SIGN},
      {{"SYSOPID", K::Line}, &Settings::SYSOPID},
      {{"GUESTID", K::Line}, &Settings::GUESTID},
      {{"RATE2", K::Number}},
  };
  return t;
}

const KeyTarget* findKey(const std::vector<KeyTarget>& table, std::string_view upperLine) {
  for (const KeyTarget& t : table)
    if (t.key.name == upperLine) return &t;
  return nullptr;
}

[[noreturn]] void endProgram(Context& ctx, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) PrintLine(ctx.screen, l);
  throw ProgramExit{kExitConfigError, lines};
}

[[noreturn]] void configMistake(Context& ctx, std::string detail = {}) {
  std::vector<std::string> lines{sjis("ZELK.CFG 内に間違いがあります")};
  if (!detail.empty()) lines.push_back(std::move(detail));
  endProgram(ctx, lines);
}

// "ZELK.CFG が見つかりません (探した場所: ...)" with the places of the search, or the one
// directory the loader was pointed at.
std::string missingConfigLine(const Context& ctx) {
  const std::vector<std::string> dirs =
      ctx.configPlaces.empty() ? std::vector<std::string>{ctx.configDir} : ctx.configPlaces;
  std::string places;
  for (const std::string& d : dirs) {
    if (!places.empty()) places += ", ";
    places += d.empty() ? sjis("カレントディレクトリ") : d;
  }
  const bool absent = ctx.lastError == platform::kFileNotFound || ctx.lastError == platform::kPathNotFound;
  return "ZELK.CFG " + sjis(absent ? "が見つかりません" : "を読めません") + sjis(" (探した場所: ") + places + ")";
}

// A number outside the 16-bit range is a mistake in the file, not something to wrap or clamp
// silently: the user is told which key.
int numberOrEnd(Context& ctx, const ConfigKey& key, const std::string& valueLine) {
  std::optional<int> n = ReadNumberValue(valueLine);
  if (!n) configMistake(ctx, std::string(key.name) + sjis(" の数値が範囲外です (-32768..32767): ") + valueLine);
  return *n;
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
  for (int i = 1; i <= ctx.lineSpeedCount; ++i) ctx.lineSpeeds[static_cast<size_t>(i)] = parts[static_cast<size_t>(i)];
}

} // namespace

const std::vector<ConfigKey>& CommonKeys() {
  static const std::vector<ConfigKey> keys = [] {
    std::vector<ConfigKey> k;
    for (const KeyTarget& t : commonTargets()) k.push_back(t.key);
    return k;
  }();
  return keys;
}

const std::vector<ConfigKey>& NetKeys() {
  static const std::vector<ConfigKey> keys = [] {
    std::vector<ConfigKey> k;
    for (const KeyTarget& t : netTargets()) k.push_back(t.key);
    return k;
  }();
  return keys;
}

std::string ReadItemValue(std::string_view line) {
  std::string s = trimLeft(line);
  if (!s.empty() && s[0] == '"') {
    size_t close = s.find('"', 1);
    return s.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return trimRight(std::string_view(s).substr(0, s.find(',')));
}

std::optional<int> ReadNumberValue(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] == ' ') ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) negative = line[i++] == '-';
  long value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    value = value * 10 + (line[i] - '0');
    if (value > 32768) return std::nullopt; // stop before long could overflow
  }
  if (negative) value = -value;
  if (value < -32768 || value > 32767) return std::nullopt;
  return static_cast<int>(value);
}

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
  LineSource in(cfgBytes, fileOpened);
  Settings& s = ctx.settings;
  if (fileOpened) {
    std::string line, value;
    do {
      ctx.lastError = 0;
      if (in.readLine(line) == platform::kPastEnd) configMistake(ctx);
      std::string upper = toUpperAscii(line);
      if (upper == "NET_NAME_START") {
        ctx.netCount = 0;
        for (;;) {
          if (in.readLine(line) != platform::kOk) configMistake(ctx);
          upper = toUpperAscii(line);
          if (upper == "NET_NAME_END") break;
          if (ctx.netCount == kMaxNets)
            configMistake(ctx, sjis("ネットは 99 個までしか登録できません"));
          NetEntry& e = ctx.nets[static_cast<size_t>(++ctx.netCount)];
          e.header = upper;
          e.name.clear();
          if (in.readLine(e.name) != platform::kOk) configMistake(ctx);
        }
      } else if (const KeyTarget* t = findKey(commonTargets(), upper)) {
        // A key on the last line has no value line: the setting keeps its value.
        if (in.readLine(value) != platform::kOk) continue;
        if (t->number) {
          s.*(t->number) = numberOrEnd(ctx, t->key, value);
        } else {
          s.*(t->text) = t->key.kind == ValueKind::Item ? ReadItemValue(value) : value;
          if (t->key.name == kBpsKey) setLineSpeeds(ctx, s.BPS);
        }
      }
    } while (!in.atEnd());
  }
  ctx.commonRate = s.RATE;
  ctx.currentRate = s.RATE;
  s.UP_DIR = S_EN(s.UP_DIR, 2);
  s.DOWN_DIR = S_EN(s.DOWN_DIR, 2);
}

void ParseNetSettings(Context& ctx, std::string_view cfgBytes, bool fileOpened) {
  LineSource in(cfgBytes, fileOpened);
  Settings& s = ctx.settings;
  bool found = false;
  ctx.currentRate = ctx.commonRate;
  const std::string header = toUpperAscii(ctx.net.header);
  const std::string startLine = "CFG_START_" + header;
  const std::string endLine = "CFG_END_" + header;
  if (fileOpened) {
    std::string line, value;
    do {
      ctx.lastError = 0;
      if (in.readLine(line) == platform::kPastEnd) configMistake(ctx);
      if (toUpperAscii(line) != startLine) continue;
      found = true;
      for (;;) {
        if (in.readLine(line) != platform::kOk) configMistake(ctx);
        std::string upper = toUpperAscii(line);
        if (upper == endLine) break;
        const KeyTarget* t = findKey(netTargets(), upper);
        if (!t) continue;
        if (in.readLine(value) != platform::kOk) configMistake(ctx);
        if (t->key.name == kRate2Key)
          ctx.currentRate = numberOrEnd(ctx, t->key, value);
        else
          s.*(t->text) = t->key.kind == ValueKind::Item ? ReadItemValue(value) : value;
      }
    } while (!in.atEnd());
  }
  if (!found) {
    std::vector<std::string> lines{ctx.net.name + " : " + ctx.net.header + sjis(" に関する設定が見つかりません")};
    // Without the file the line above names no net at all: say which file and where.
    if (!fileOpened) lines.push_back(missingConfigLine(ctx));
    endProgram(ctx, lines);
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
