/*
 * Turns the bytes of ZELK.CFG into Shift-JIS lines and finds settings in them as pairs: one line
 * that names a key, then one line that holds its value. ReadConfigText loads the file and
 * DecodeConfig splits it; ReadNetSection then walks the lines, asks SpanAt where a section stops,
 * and collects raw value lines for ReadItemValue or ReadNumberValue to interpret. ConfigWarnings
 * makes its own pass over the same lines. Keys are compared upper-cased, and indexes count from 0
 * while reported line numbers count from 1.
 */
#include "netdb/cfgsection.h"

#include "platform/bridge.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "textutil/textutil.h"

#include <algorithm>

namespace zelk::netdb {
namespace {

std::string lineText(size_t line) { return std::to_string(line) + sjis(" 行目"); }

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A line spelt as the keys are: an ASCII letter, then letters, digits and "_".
bool looksLikeKey(std::string_view upper) {
  // The length test also guards upper[0]: a blank line stops here, and a number such as "38400"
  // fails the letter test.
  if (upper.size() < 2 || upper[0] < 'A' || upper[0] > 'Z') return false;
  return std::all_of(upper.begin(), upper.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

// The result points into keys and lives as long as that vector; both callers pass a list that
// lasts for the whole run.
const ConfigKey* findIn(const std::vector<ConfigKey>& keys, std::string_view upperLine) {
  for (const ConfigKey& k : keys)
    if (k.name == upperLine) return &k;
  return nullptr;
}

// Appends to lines without clearing them. "a\r\n\nb" gives "a", "" and "b"; a line end at the very
// end of the bytes adds no empty line. Searching single bytes works in Shift-JIS because trail
// bytes start at 0x40, above CR and LF.
void splitLines(std::string_view bytes, std::vector<std::string>& lines) {
  for (size_t pos = 0; pos < bytes.size();) {
    size_t end = bytes.find('\n', pos);
    const size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos) end = bytes.size();
    // Without end > pos, a blank line would look at the byte before its own start.
    if (end > pos && bytes[end - 1] == '\r') --end;
    lines.emplace_back(bytes.substr(pos, end - pos));
    pos = next;
  }
}

bool plainAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

const std::vector<ConfigKey>& CommonKeys() {
  using K = ValueKind;
  // Built on the first call and not changed afterwards, so the ConfigKey pointers kept in CfgValue
  // stay valid.
  static const std::vector<ConfigKey> keys = {
      {"EDITOR", K::Line},    {"PAGER", K::Line},        {"LZH_UT", K::Line},       {"FIND", K::Line},
      {"UP_DIR", K::Line},    {"DOWN_DIR", K::Line},     {"PAD", K::Line},          {"TEXT", K::Line},
      {"BPS", K::Line},       {"RATE", K::Number},       {"YOUR_UP", K::Line},      {"UNKNOWN", K::Line},
      {"KTX", K::Line},       {"WTERM", K::Line},        {"AIRCRAFT", K::Line},     {"SORT", K::Number},
      {"B_MAIL", K::Number},  {"UPCHECK", K::Number},    {"UPPADCHECK", K::Number}, {"MAILCUT", K::Number},
      {"ID_MAIL", K::Number}, {"NEWFILE", K::Number},    {"FILELIST", K::Number},   {"MAILPOINT", K::Number},
      {"LOGWILD", K::Number}, {"FILEHEADER", K::Number},
  };
  return keys;
}

const std::vector<ConfigKey>& NetKeys() {
  using K = ValueKind;
  static const std::vector<ConfigKey> keys = {
      {"LOG_DIR", K::Item},  {"MAKE_DIR", K::Item},    {"PROF_DIR", K::Item}, {"HOSOKU", K::Item},
      {"MAIL_DIR", K::Item}, {"LISTOUT_DIR", K::Item}, {"ID", K::Line},       {"INYO", K::Line},
      {"SIGN", K::Line},     {"SYSOPID", K::Line},     {"GUESTID", K::Line},  {"RATE2", K::Number},
  };
  return keys;
}

const ConfigKey* FindCommonKey(std::string_view upperLine) { return findIn(CommonKeys(), upperLine); }
const ConfigKey* FindNetKey(std::string_view upperLine) { return findIn(NetKeys(), upperLine); }

// The line "abc , x" gives "abc", while a line starting with a quote gives what stands before the
// next quote, commas and blanks included. A missing closing quote takes the rest of the line.
std::string ReadItemValue(std::string_view line) {
  std::string s = trimLeft(line);
  if (!s.empty() && s[0] == '"') {
    size_t close = s.find('"', 1);
    return s.substr(1, close == std::string::npos ? std::string::npos : close - 1);
  }
  return trimRight(std::string_view(s).substr(0, s.find(',')));
}

// Reads as far as the digits go: "12abc" gives 12, and "abc" or an empty line gives 0.
// IsNumberLine is the strict test.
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
  // The loop lets 32768 through because "-32768" needs it; without the minus sign it is refused
  // here.
  if (value < -32768 || value > 32767) return std::nullopt;
  return static_cast<int>(value);
}

bool IsNumberLine(std::string_view line) {
  const std::string s = trimRightAscii(trimLeft(line));
  size_t i = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  // Catches an empty line and a lone sign, for which all_of would be true over no characters.
  if (i == s.size()) return false;
  return std::all_of(s.begin() + static_cast<long>(i), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string DecodeConfig(std::string_view bytes, CfgText& out) {
  out = CfgText{};
  // Plain ASCII reads the same in both encodings, so it needs no conversion. Bytes that are not
  // valid UTF-8 are taken as Shift-JIS already.
  if (plainAscii(bytes) || !platform::isValidUtf8(bytes)) {
    splitLines(bytes, out.lines);
    return {};
  }
  out.fromUtf8 = true;
  std::string sjisText;
  platform::StrictFailure failure;
  if (!platform::toolToSjisStrict(platform::ToolEncoding{false, "UTF-8"}, bytes, {}, sjisText, failure)) {
    // This returns before splitLines, so a refused file leaves lines empty while fromUtf8 is
    // already true.
    out.refused = "ZELK.CFG " + lineText(static_cast<size_t>(failure.line)) +
                  sjis(": UTF-8 で保存されたファイルに Shift-JIS にない文字 (") + failure.what +
                  sjis(") があります。Shift-JIS で保存し直してください");
    return out.refused;
  }
  splitLines(sjisText, out.lines);
  return {};
}

int ReadConfigText(std::string_view dosPath, CfgText& out) {
  out = CfgText{};
  std::string bytes;
  if (int err = platform::readWholeFile(dosPath, bytes); err != 0) return err;
  // The returned message is dropped because out.refused holds the same text. A result of 0
  // therefore means only that the file was read; callers must look at refused as well.
  DecodeConfig(bytes, out);
  return 0;
}

SectionSpan SpanAt(const std::vector<std::string>& lines, size_t start, std::string_view endLine) {
  for (size_t j = start + 1; j < lines.size(); ++j) {
    const std::string u = toUpperAscii(lines[j]);
    // With an endLine given, the end line of another net does not close this section; the search
    // goes on.
    if (endLine.empty() ? startsWith(u, kSectionEnd) : u == endLine) return {start, j, true};
    // The last line is the one before the new start, which is start itself when the two start
    // lines are adjacent.
    if (startsWith(u, kSectionStart)) return {start, j - 1, false};
  }
  return {start, lines.empty() ? 0 : lines.size() - 1, false};
}

// A key whose value line is blank gives an empty string, not nullopt.
std::optional<std::string> NetSection::last(std::string_view key) const {
  std::optional<std::string> v;
  for (const CfgValue& c : values)
    if (c.key->name == key) v = c.value;
  return v;
}

NetSection ReadNetSection(const std::vector<std::string>& lines, std::string_view header) {
  const std::string upperHeader = toUpperAscii(header);
  const std::string startLine = std::string(kSectionStart) + upperHeader;
  const std::string endLine = std::string(kSectionEnd) + upperHeader;
  NetSection out;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The whole line must match, so header "AB" does not pick up the section of "ABC".
    if (toUpperAscii(lines[i]) != startLine) continue;
    out.found = true;
    const SectionSpan span = SpanAt(lines, i, endLine);
    // Keeps the first unterminated section when several lack their end.
    if (!span.terminated && out.unterminatedLine == 0) out.unterminatedLine = i + 1;
    // The body: between the start line and the end line (or the section's last line).
    const size_t bodyEnd = span.terminated ? span.last : span.last + 1;
    // With the start at index 10, "ID" at 11, its value at 12 and the end line at 13, bodyEnd is
    // 13 and the entry gets keyLine 12.
    for (size_t k = i + 1; k < bodyEnd; ++k) {
      const ConfigKey* key = FindNetKey(toUpperAscii(lines[k]));
      if (!key) continue;
      // A key's value line is never itself a key.
      if (k + 1 >= bodyEnd) break; // no value line: the setting keeps its value
      out.values.push_back({key, k + 1, lines[k + 1]});
      ++k;
    }
    // Resumes after this section. An unterminated span ends before the next start line, so that
    // line is still examined.
    i = span.last;
  }
  return out;
}

std::string EmptyFileMistake() { return sjis("ZELK.CFG が空です"); }

std::string NetListUnterminatedMistake(size_t startLine) {
  return lineText(startLine) + sjis("の NET_NAME_START に NET_NAME_END がありません");
}

std::string NetNameMissingMistake(size_t headerLine, std::string_view header) {
  return lineText(headerLine) + sjis(": ネット ") + std::string(header) + sjis(" の名前の行がありません");
}

std::string UnterminatedSectionMistake(const NetSection& section, std::string_view header) {
  const std::string h = toUpperAscii(header);
  return lineText(section.unterminatedLine) + sjis("の ") + std::string(kSectionStart) + h + sjis(" に ") +
         std::string(kSectionEnd) + h + sjis(" がありません");
}

std::string NumberRangeMistake(std::string_view key, size_t keyLine, std::string_view value) {
  return lineText(keyLine) + sjis(": ") + std::string(key) + sjis(" の数値が範囲外です (-32768..32767): ") +
         std::string(value);
}

// Each branch must leave i on the last line it used, since the loop steps on from there. Value
// lines are skipped that way, so a value spelt like a key is not judged as one.
std::vector<std::string> ConfigWarnings(const CfgText& text) {
  const std::vector<std::string>& lines = text.lines;
  const std::string prefix = sjis("警告: ZELK.CFG ");
  std::vector<std::string> out;
  bool inSection = false, inNetList = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string u = toUpperAscii(lines[i]);
    if (inNetList) {
      if (u == kNetListEnd)
        inNetList = false;
      else
        ++i; // a header line and its name line
      continue;
    }
    if (u == kNetListStart) {
      inNetList = true;
      continue;
    }
    if (startsWith(u, kSectionStart)) {
      inSection = true;
      continue;
    }
    if (startsWith(u, kSectionEnd)) {
      inSection = false;
      continue;
    }
    const ConfigKey* key = FindCommonKey(u);
    // Net keys count only between section lines, whichever net the section belongs to.
    if (!key && inSection) key = FindNetKey(u);
    if (!key) {
      // A net key outside a section is read by no loader; its value line is no key either.
      if (FindNetKey(u)) {
        ++i;
      } else if (looksLikeKey(u)) {
        out.push_back(prefix + lineText(i + 1) + sjis("の ") + lines[i] +
                      sjis(" は知らないキーです (無視します)"));
        ++i;
      }
      continue;
    }
    // A key right before a section line has no value line either (the section reader's rule).
    const std::string next = i + 1 < lines.size() ? toUpperAscii(lines[i + 1]) : std::string();
    if (i + 1 >= lines.size() || startsWith(next, kSectionStart) || startsWith(next, kSectionEnd)) {
      out.push_back(prefix + lineText(i + 1) + sjis("の ") + std::string(key->name) +
                    sjis(" に値の行がありません"));
      // i stays on the key, so the next pass still sees the section line and updates inSection.
      continue;
    }
    const std::string& value = lines[++i];
    // i now stands on the value, so the message names the value's line and not the key's. A number
    // out of range, such as 40000, is still a number to IsNumberLine and draws no warning here.
    if (key->kind == ValueKind::Number && !IsNumberLine(value))
      out.push_back(prefix + lineText(i + 1) + sjis(": ") + std::string(key->name) + sjis(" の値 \"") +
                    value + sjis("\" は数値ではありません (") +
                    std::to_string(ReadNumberValue(value).value_or(0)) + sjis(" として読みます)"));
  }
  return out;
}

std::vector<DirectorySetting> MissingDirectories(const std::vector<DirectorySetting>& dirs) {
  std::vector<DirectorySetting> out;
  for (const DirectorySetting& d : dirs) {
    // "NONE" matches in any letter case.
    if (d.dir.empty() || toUpperAscii(d.dir) == "NONE") continue;
    if (!platform::directoryExists(d.dir)) out.push_back(d);
  }
  return out;
}

} // namespace zelk::netdb
