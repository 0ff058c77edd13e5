/*
 * Converts between text and the fixed-width, blank-filled records of a net's database: board
 * lines, file lines, candidates that join the two, and handles. Stored bytes enter through
 * fromRecord and rawField, text through fromLine or the make functions and fitField; the accessors
 * then cut fields out by column or by a marker character. Further down, member IDs are mapped to
 * record numbers in the ID table and back, and writeHandle stores a handle after extendIdTable has
 * filled the gap before it. Record numbers there count from 1.
 */
#include "netdb/records.h"

#include "textutil/textutil.h"

namespace zelk::netdb {

namespace {

// Shift-JIS marks of the host's board lists.
constexpr std::string_view kBoardMarkFull = "\x81\xA1";  // ■
constexpr std::string_view kBoardMarkEmpty = "\x81\xA0"; // □
constexpr std::string_view kGroupMarkFull = "\x81\x9C";  // ●
constexpr std::string_view kGroupMarkEmpty = "\x81\x9B"; // ○

// Exactly width bytes of stored data: cut or blank-filled, bytes otherwise untouched.
std::string rawField(std::string_view bytes, size_t width) {
  std::string out(bytes.substr(0, width));
  out.resize(width, ' ');
  return out;
}

// A number field as the host writes it: blanks around decimal digits. Anything else is not
// a number.
bool parseField(std::string_view text, long& value) {
  // " 012 " gives 12, while "1 2", "-5" and an all-blank field fail. On failure value is left
  // untouched, so callers choose their own fallback.
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ') ++b;
  while (e > b && text[e - 1] == ' ') --e;
  // Nine digits at most keep the sum within a 32-bit long.
  if (b == e || e - b > 9) return false;
  long v = 0;
  for (size_t i = b; i < e; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  value = v;
  return true;
}

// Lays out the columns the accessors rely on: head 0 to 31, the two-byte mark at 32, the number at
// 34 to 36, the colon at 37 and the title from 38. fromRecord fills the remaining ten bytes with
// blanks. Changing a width here means changing title() and setTitle() too.
BoardRecord buildBoard(std::string_view lead, std::string_view name, std::string_view close,
                       std::string_view number3, std::string_view title) {
  std::string head = std::string(lead) + std::string(name) + std::string(close);
  std::string text = fitField(head, 32);
  text += kBoardMarkFull;
  text += fitField(number3, 3);
  text += ':';
  text += fitField(title, 32);
  return BoardRecord::fromRecord(text);
}

} // namespace

int parseBoardNumber(std::string_view text) {
  long n = 0;
  // "2500" gives 2500, but "2501" gives 0, the same as text that is no number. parseField accepts
  // no sign, so no lower bound is tested.
  if (!parseField(text, n) || n > kMaxBoardNumber) return 0;
  return static_cast<int>(n);
}

std::string boardFilePath(std::string_view makeDir, std::string_view header, int board,
                          std::string_view ext) {
  std::string digits = numberText(board < 0 || board > kMaxBoardNumber ? 0 : board);
  // The limit of kMaxBoardNumber keeps digits to four characters at most, so the subtraction
  // cannot wrap. Board 42 with header "ABC" and ".QMV" ends in "ABC0042.QMV"; makeDir must bring
  // its own trailing separator.
  digits.insert(0, 4 - digits.size(), '0');
  return std::string(makeDir) + std::string(header) + digits + std::string(ext);
}

// ---- BoardRecord ------------------------------------------------------------------------------
BoardRecord::BoardRecord() : bytes_(kBoardRecordLength, ' ') {}

BoardRecord BoardRecord::fromRecord(std::string_view bytes) {
  return BoardRecord(rawField(bytes, kBoardRecordLength));
}

BoardRecord BoardRecord::fromLine(std::string_view line) {
  return BoardRecord(fitField(line, kBoardRecordLength));
}

BoardRecord BoardRecord::makeFileBoard(std::string_view name, std::string_view number3,
                                       std::string_view title) {
  // The lead and the closing bracket take 8 of the 32 head bytes, so a name of up to 24 bytes
  // keeps the bracket that name() looks for.
  return buildBoard(" |----[", name, "]", number3, title);
}

BoardRecord BoardRecord::makeMessageBoard(std::string_view bracketedName, std::string_view number3,
                                          std::string_view title) {
  // The name arrives with its brackets, so none are added.
  return buildBoard(" |----", bracketedName, "", number3, title);
}

bool BoardRecord::isBoardLine() const {
  return containsChar(bytes_, kBoardMarkFull) || containsChar(bytes_, kBoardMarkEmpty);
}

bool BoardRecord::isGroupLine() const {
  return containsChar(bytes_, kGroupMarkFull) || containsChar(bytes_, kGroupMarkEmpty);
}

std::string BoardRecord::name() const {
  size_t open = findChar(bytes_, "[");
  size_t close = findChar(bytes_, "]");
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  // For " |----[ABC]" the brackets are at 6 and 10, which gives the three bytes from 7.
  return bytes_.substr(open + 1, close - open - 1);
}

std::string BoardRecord::numberText() const {
  size_t colon = findChar(bytes_, ":");
  if (colon == std::string::npos) return {};
  // Takes up to three bytes before the first colon, wherever it stands, so a line with shifted
  // columns still yields its number. In a record from buildBoard with no earlier colon that is
  // columns 34 to 36.
  size_t start = colon >= 3 ? colon - 3 : 0;
  return bytes_.substr(start, colon - start);
}

// Without a colon numberText() is empty, and the number is 0.
int BoardRecord::number() const { return parseBoardNumber(numberText()); }

// Relies on bytes_ being 80 long; substr would throw on fewer than 38 bytes.
std::string BoardRecord::title() const { return bytes_.substr(38, 32); }

// The replacement must be exactly 32 bytes, or the record would change length.
void BoardRecord::setTitle(std::string_view title) { bytes_.replace(38, 32, fitField(title, 32)); }

std::string BoardRecord::label() const {
  size_t colon = findChar(bytes_, ":");
  if (colon == std::string::npos) return {};
  return bytes_.substr(colon >= 3 ? colon - 3 : 0);
}

int BoardRecord::groupColumn() const {
  // Counts from 1, so that 0 can mean there is no "(".
  size_t p = findChar(bytes_, "(");
  return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

// ---- FileLine ---------------------------------------------------------------------------------
FileLine::FileLine() : bytes_(kFileLineLength, ' ') {}

FileLine FileLine::fromRecord(std::string_view bytes) { return FileLine(rawField(bytes, kFileLineLength)); }

FileLine FileLine::fromLine(std::string_view line) { return FileLine(fitField(line, kFileLineLength)); }

// The length test must come first, as it protects the access to the 14th byte.
bool FileLine::isEntryLine(std::string_view line) { return line.size() >= 14 && line[13] == '.'; }

long FileLine::number() const {
  long n = 0;
  // A field that is no number reads as 0, just like a real 0.
  return parseField(numberText(), n) ? n : 0;
}

long FileLine::size() const {
  long n = 0;
  return parseField(sizeText(), n) ? n : 0;
}

// ---- CandidateRecord --------------------------------------------------------------------------
CandidateRecord CandidateRecord::fromRecord(std::string_view bytes) {
  // Filling to 160 bytes first means a short record still has a second half, which then comes out
  // blank. Both parts copy their bytes, so neither depends on this local string.
  std::string all = rawField(bytes, kCandidateRecordLength);
  std::string_view v(all);
  return CandidateRecord{BoardRecord::fromRecord(v.substr(0, kBoardRecordLength)),
                         FileLine::fromRecord(v.substr(kBoardRecordLength))};
}

// ---- HandleRecord -----------------------------------------------------------------------------
HandleRecord::HandleRecord() : bytes_(kHandleRecordLength, ' ') {}

HandleRecord HandleRecord::fromRecord(std::string_view bytes) {
  return HandleRecord(rawField(bytes, kHandleRecordLength));
}

HandleRecord HandleRecord::fromHandle(std::string_view handle) {
  return HandleRecord(fitField(handle, kHandleRecordLength));
}

std::string HandleRecord::handle() const { return trimRight(bytes_); }

// ---- Member IDs -------------------------------------------------------------------------------
namespace {
bool hasIdPrefix(std::string_view prefix, std::string_view id) {
  // An unset ID would otherwise be a prefix of every ID and match them all.
  if (prefix.empty()) return false;
  return id.size() >= prefix.size() && equalsIgnoreCase(id.substr(0, prefix.size()), prefix);
}

size_t digitCount(const MemberIds& ids) {
  size_t h = ids.header.size();
  // Header and digits together make 8 characters: header "ABC" leaves 5. The test keeps a longer
  // header from wrapping the subtraction.
  return h >= 8 ? 0 : 8 - h;
}
} // namespace

bool isSysopId(const MemberIds& ids, std::string_view id) { return hasIdPrefix(ids.sysopId, id); }

bool isGuestId(const MemberIds& ids, std::string_view id) { return hasIdPrefix(ids.guestId, id); }

// Only the tail is read and the header is not compared: with 5 digits, "ABC00012" gives 12, and so
// does a bare "12". -1 means no number, since 0 is a valid one.
long memberNumber(const MemberIds& ids, std::string_view id) {
  size_t digits = digitCount(ids);
  if (digits == 0) return -1;
  std::string_view tail = id.size() > digits ? id.substr(id.size() - digits) : id;
  long n = 0;
  return parseField(tail, n) ? n : -1;
}

long idTableRecord(const MemberIds& ids, std::string_view id) {
  if (isSysopId(ids, id)) return 1;
  long n = memberNumber(ids, id);
  // Member number n is kept in record n + 1, so 12 gives 13. Number 0 would share record 1 with
  // the sysop and is accepted only when no sysop ID is set. 0 means no record.
  return n > 0 || (n == 0 && ids.sysopId.empty()) ? n + 1 : 0;
}

// The reverse of idTableRecord: record 13 with header "ABC" gives "ABC00012". A record below 1
// counts as number 0, and a number too long for the ID loses its leading digits.
std::string memberId(const MemberIds& ids, long recordNumber) {
  if (recordNumber == 1 && !ids.sysopId.empty()) return std::string(ids.sysopId);
  size_t digits = digitCount(ids);
  std::string num = numberText(recordNumber - 1 < 0 ? 0 : recordNumber - 1);
  if (num.size() < digits) num.insert(0, digits - num.size(), '0');
  if (num.size() > digits) num.erase(0, num.size() - digits);
  return std::string(ids.header) + num;
}

bool isSafeLogName(std::string_view name) {
  if (name.empty() || name.find("..") != std::string_view::npos) return false;
  // Steps by character, not by byte, because a Shift-JIS trail byte may equal a backslash: 0x95
  // 0x5C is one character and must not be refused.
  for (size_t pos = 0; pos < name.size(); pos += charLength(name, pos)) {
    unsigned char c = static_cast<unsigned char>(name[pos]);
    if (charLength(name, pos) == 2) continue; // a trail byte is part of its character
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

// ---- The ID table -----------------------------------------------------------------------------
int extendIdTable(platform::File& table, long n) {
  const long count = table.recordCount();
  // Record n may already exist or be the next to append; neither leaves a gap.
  if (n <= count + 1) return 0;
  // All the blank records in one write: a member list can reach far beyond the table.
  if (int err = table.seek(count * kHandleRecordLength); err != 0) return err;
  // With 10 records and n = 15 this writes four blank ones, 11 to 14, from byte 180. Record 15
  // itself is left to the caller.
  return table.write(std::string(static_cast<size_t>(n - 1 - count) * kHandleRecordLength, ' '));
}

int writeHandle(platform::File& table, long n, std::string_view handle) {
  // If the gap cannot be filled, the handle is not written and the caller gets that error.
  if (int err = extendIdTable(table, n); err != 0) return err;
  return table.writeRecord(n, HandleRecord::fromHandle(handle).bytes());
}

} // namespace zelk::netdb
