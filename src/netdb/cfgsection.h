// ZELK.CFG as lines, its keys, and the one reader of its net sections: every program part that
// reads a net's settings (start-up, zelkcfg, the conversion, the history check, reposting)
// finds the section, its end and its values here, and the mistakes of the file are named here
// with their line.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::netdb {

enum class ValueKind {
  Line,   // the whole value line, unchanged
  Number, // signed decimal, 16 bit, leading blanks allowed
  Item,   // one item: blanks trimmed, ends at the first comma; "quoted" may hold commas
};

struct ConfigKey {
  std::string_view name;
  ValueKind kind;
};

// The 26 common keys and the 12 net keys, in the order the configuration utility writes them.
const std::vector<ConfigKey>& CommonKeys();
const std::vector<ConfigKey>& NetKeys();
// The key an upper-cased line names, or nullptr.
const ConfigKey* FindCommonKey(std::string_view upperLine);
const ConfigKey* FindNetKey(std::string_view upperLine);

inline constexpr std::string_view kNetListStart = "NET_NAME_START";
inline constexpr std::string_view kNetListEnd = "NET_NAME_END";
inline constexpr std::string_view kSectionStart = "CFG_START_";
inline constexpr std::string_view kSectionEnd = "CFG_END_";

// Reading a value line by its kind.
std::string ReadItemValue(std::string_view line);
// The number of a value line: 0 when the line holds no number; nullopt when the number lies
// outside -32768..32767.
std::optional<int> ReadNumberValue(std::string_view line);
// True when the line is a number and nothing else (blanks around it allowed).
bool IsNumberLine(std::string_view line);

// ZELK.CFG's lines, Shift-JIS, without their ends. A file saved in UTF-8 is converted.
struct CfgText {
  std::vector<std::string> lines;
  bool fromUtf8 = false;
  std::string refused; // why a UTF-8 file could not be read (its lines are then empty)
};
// Splits the file's bytes into lines (CR LF or LF; the last line may lack its end). Bytes that
// are valid UTF-8 and not plain ASCII are read as UTF-8. Returns "" or, for a UTF-8 file with
// a character Shift-JIS lacks, the message refusing it (Shift-JIS, naming line and character).
std::string DecodeConfig(std::string_view bytes, CfgText& out);
// The file at dosPath read and decoded: 0 or the DOS error number of the read.
int ReadConfigText(std::string_view dosPath, CfgText& out);

// One section in the lines: the index of its "CFG_START_" line and of its last line, which is
// its "CFG_END_" line when it has one. A section without its end line stops before the next
// "CFG_START_" line or at the end of the file, so one broken section never swallows the next.
struct SectionSpan {
  size_t start = 0, last = 0;
  bool terminated = false;
};
// The section starting at index start; endLine is the upper-cased end line to look for, or ""
// for any line beginning "CFG_END_".
SectionSpan SpanAt(const std::vector<std::string>& lines, size_t start, std::string_view endLine = {});

// One net key's value as the section holds it; line numbers count from 1.
struct CfgValue {
  const ConfigKey* key = nullptr;
  size_t keyLine = 0;
  std::string value; // the value line unchanged
};

// Every section of one net read together, in file order: a later value wins.
struct NetSection {
  bool found = false;
  // The line of a "CFG_START_" that has no "CFG_END_" (0 when every section is closed).
  size_t unterminatedLine = 0;
  std::vector<CfgValue> values; // a key right before the section's end has no value line

  // The last value of key, or nullopt.
  std::optional<std::string> last(std::string_view key) const;
};
// The sections of header (compared upper-cased) in lines.
NetSection ReadNetSection(const std::vector<std::string>& lines, std::string_view header);

// ---- Mistakes of the file, named with their line (Shift-JIS) ------------------------------

// The mistakes the loaders cannot read past.
std::string EmptyFileMistake();
std::string NetListUnterminatedMistake(size_t startLine);
std::string NetNameMissingMistake(size_t headerLine, std::string_view header);
// "N 行目の CFG_START_ABC に CFG_END_ABC がありません" for an unterminated section.
std::string UnterminatedSectionMistake(const NetSection& section, std::string_view header);
// A number key's value outside the 16-bit range.
std::string NumberRangeMistake(std::string_view key, size_t keyLine, std::string_view value);

// Lines that stop nothing but that the user should hear of once: unknown keys (a line spelt
// like a key that is none, such as "MAKE_DIRR"), number keys whose value is no number, and
// keys without their value line. Whole file, in line order.
std::vector<std::string> ConfigWarnings(const CfgText& text);

// One configured directory that does not exist, for the check when a net opens.
struct DirectorySetting {
  std::string_view key;
  std::string dir;      // as configured (a DOS or host path, a prefix)
  bool makeable = true; // false for a directory zelk only reads from (the logs)
};
// The settings among dirs whose directory is missing (empty values and "NONE" are skipped).
std::vector<DirectorySetting> MissingDirectories(const std::vector<DirectorySetting>& dirs);

} // namespace zelk::netdb
