#include "convert/convert.h"

#include "netdb/cfgsection.h"
#include "netdb/netdb.h"
#include "netdb/records.h"
#include "platform/files.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

#include <string>
#include <vector>

namespace zelk {

namespace {

constexpr size_t kIdColumnWidth = 10; // the handle starts in column 11
constexpr size_t kMemberIdLength = 8;

void say(Context& ctx, std::string_view line) { PrintLine(ctx.screen, line); }

int fail(Context& ctx, int err, std::string_view message) {
  ctx.lastError = err;
  say(ctx, message);
  return err;
}

int reportMissing(Context& ctx, int err, std::string_view path) {
  return fail(ctx, err, std::string(path) + sjis(" が見つかりません"));
}

int reportEmpty(Context& ctx, std::string_view path) {
  // Not a DOS error of its own; 62 (nothing to read) says what happened.
  return fail(ctx, platform::kPastEnd, std::string(path) + sjis(" にデータがありません"));
}

int reportWriteError(Context& ctx, int err, std::string_view path) {
  return fail(ctx, err, platform::fileFailureText(sjis("書き込めません"), path, err));
}

// Replaces target whole (atomically) and says where the result went. 0 or the DOS error.
int writeTarget(Context& ctx, std::string_view target, std::string_view bytes) {
  if (int err = platform::writeFileAtomic(target, bytes); err != 0) return reportWriteError(ctx, err, target);
  say(ctx, sjis("書き込みました: ") + platform::hostPathText(target));
  return 0;
}

// Record n (1-based) of a record file's bytes; a short last record is blank-filled.
std::string recordAt(const std::string& bytes, long n, size_t length) {
  size_t offset = static_cast<size_t>(n - 1) * length;
  std::string record = offset < bytes.size() ? bytes.substr(offset, length) : std::string();
  record.resize(length, ' ');
  return record;
}

// size / length rounded half up: a short last record counts from half a record on.
long recordCount(size_t size, size_t length) { return static_cast<long>((size * 2 + length) / (length * 2)); }

std::string progressLine(std::string_view from, std::string_view to, std::string_view what) {
  return std::string(from) + sjis(" → ") + std::string(to) + std::string(what);
}

// The SYSOPID value of the net's section, taken unchanged; "" without one. As the net loader
// reads it: a later section of the net wins, and an unterminated section is not used.
std::string sysopIdFromConfig(Context& ctx, std::string_view netHeader) {
  netdb::CfgText text;
  if (netdb::ReadConfigText(ctx.configFile(), text) != 0) return {};
  const netdb::NetSection section = netdb::ReadNetSection(text.lines, netHeader);
  if (section.unterminatedLine != 0) {
    say(ctx, sjis("警告: ZELK.CFG ") + netdb::UnterminatedSectionMistake(section, netHeader));
    return {};
  }
  return section.last("SYSOPID").value_or(std::string());
}

int recordsToText(Context& ctx, const std::string& source, const std::string& target) {
  std::string bytes;
  if (int err = platform::readWholeFile(source, bytes); err != 0) return reportMissing(ctx, err, source);
  long count = recordCount(bytes.size(), netdb::kBoardRecordLength);
  if (count == 0) return reportEmpty(ctx, source);
  std::string text;
  for (long n = 1; n <= count; ++n) {
    text += trimRightAscii(recordAt(bytes, n, netdb::kBoardRecordLength));
    text += "\r\n";
  }
  return writeTarget(ctx, target, text);
}

int textToRecords(Context& ctx, const std::string& source, const std::string& target) {
  std::vector<std::string> lines;
  if (int err = platform::readTextLines(source, lines); err != 0) return reportMissing(ctx, err, source);
  if (lines.empty()) return reportEmpty(ctx, source);
  std::string records;
  records.reserve(lines.size() * netdb::kBoardRecordLength);
  // A long line is cut at a character boundary: half a kanji would garble the record's end.
  for (const std::string& line : lines) records += fitField(line, netdb::kBoardRecordLength);
  return writeTarget(ctx, target, records);
}

} // namespace

int ConvertList(Context& ctx, std::string_view sourceExt, std::string_view targetExt, int direction,
                std::string_view base) {
  say(ctx, progressLine(sourceExt, targetExt, sjis(" ｺﾝﾊﾞｰﾄを行います...")));
  ctx.lastError = 0;
  const std::string source = std::string(base) + std::string(sourceExt);
  const std::string target = std::string(base) + std::string(targetExt);
  return direction == 1 ? textToRecords(ctx, source, target) : recordsToText(ctx, source, target);
}

int ConvertIdTable(Context& ctx, int direction, std::string_view netHeader) {
  if (direction == 0)
    say(ctx, progressLine(".VID", ".USR", sjis(" ｺﾝﾊﾞｰﾄを行います")));
  else
    say(ctx, progressLine(".USR", ".VID", sjis(" ﾃﾞｰﾀ追加ｺﾝﾊﾞｰﾄを行います")));
  ctx.lastError = 0;
  if (netHeader.empty())
    return fail(ctx, platform::kBadFileName, sjis("ネットのＩＤヘッダを指定してください"));

  const std::string sysopId = sysopIdFromConfig(ctx, netHeader);
  const netdb::MemberIds ids{netHeader, sysopId, {}};
  ctx.lastError = 0;

  if (direction == 0) {
    const std::string target = std::string(netHeader) + netdb::kMemberListExt;
    std::string table;
    if (int err = platform::readWholeFile(netdb::kIdTableFile, table); err != 0)
      return reportMissing(ctx, err, netdb::kIdTableFile);
    long count = recordCount(table.size(), netdb::kHandleRecordLength);
    if (count == 0) return reportEmpty(ctx, netdb::kIdTableFile);
    std::string text;
    for (long n = 1; n <= count; ++n) {
      const std::string handle = trimRightAscii(recordAt(table, n, netdb::kHandleRecordLength));
      if (handle.empty()) continue;
      text += fitField(netdb::memberId(ids, n), kIdColumnWidth) + handle + "\r\n";
    }
    return writeTarget(ctx, target, text);
  }

  // Upper case as the message names it; the lookup finds any spelling.
  const std::string source = std::string(netHeader) + ".USR";
  std::vector<std::string> lines;
  if (int err = platform::readTextLines(source, lines); err != 0) return reportMissing(ctx, err, source);
  if (lines.empty()) return reportEmpty(ctx, source);

  std::string table;
  int err = platform::readWholeFile(netdb::kIdTableFile, table);
  if (err != 0 && err != platform::kFileNotFound) return reportMissing(ctx, err, netdb::kIdTableFile);
  const std::string original = table;
  long count = recordCount(table.size(), netdb::kHandleRecordLength);
  long skipped = 0;
  for (const std::string& line : lines) {
    const std::string id = line.substr(0, kMemberIdLength);
    const std::string handle = trim(line.size() > kMemberIdLength ? line.substr(kMemberIdLength) : "");
    long n = netdb::idTableRecord(ids, id);
    // A line without a member number or without a handle would only overwrite a known
    // handle with blanks or land on the sysop's record.
    if (n == 0 || handle.empty()) {
      if (!trim(line).empty()) ++skipped;
      continue;
    }
    if (n > count) {
      // Blank records keep the table free of gaps up to the new one.
      table.resize(static_cast<size_t>(count) * netdb::kHandleRecordLength);
      table.resize(static_cast<size_t>(n - 1) * netdb::kHandleRecordLength, ' ');
      count = n;
    }
    const size_t offset = static_cast<size_t>(n - 1) * netdb::kHandleRecordLength;
    if (table.size() < offset + netdb::kHandleRecordLength)
      table.resize(offset + netdb::kHandleRecordLength, ' ');
    table.replace(offset, netdb::kHandleRecordLength, fitField(handle, netdb::kHandleRecordLength));
  }
  if (skipped > 0)
    say(ctx, sjis("ＩＤかハンドルの読めない行を ") + numberText(skipped) + sjis(" 行読み飛ばしました"));
  if (table != original) return writeTarget(ctx, netdb::kIdTableFile, table);
  say(ctx, platform::hostPathText(netdb::kIdTableFile) + sjis(" は元のままです (変わる行がありません)"));
  return 0;
}

} // namespace zelk
