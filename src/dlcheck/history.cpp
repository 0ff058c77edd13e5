// The history index: one small bucket file per initial character of the file names, each
// line a downloaded file's name and size.
#include "dlcheck/dlcheck.h"

#include "platform/files.h"
#include "platform/process.h"
#include "platform/sjis.h"
#include "screen/screen.h"
#include "textutil/textutil.h"

#include <charconv>
#include <cmath>

namespace zelk::dlcheck {

namespace {

// Bytes of columns first..last (1-based), shorter or empty where the line is shorter.
std::string_view columns(std::string_view line, size_t first, size_t last) {
  if (line.size() < first) return {};
  return line.substr(first - 1, last - first + 1);
}

// A name field: trailing blanks removed, then every blank.
std::string nameField(std::string_view field) { return RemoveChar(trimRight(field), " "); }

// A size field: leading blanks removed, then every "," (thousands separators).
double countField(std::string_view field) { return ValueOf(RemoveChar(trimLeft(field), ",")); }

// The progress at column 60 of the row the output stands on.
void showProgress(Screen& scr, long done, long total) {
  PrintAt(scr, 60, scr.con.cursorRow(), numberText(done) + "/" + numberText(total));
}

// Name and size of one index line, or nullopt for a line that is not one. The size follows
// the last comma, so a quote or comma inside a name does not upset the split.
std::optional<Download> parseEntryLine(std::string_view line) {
  size_t comma = line.rfind(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view name = line.substr(0, comma);
  if (name.size() < 2 || name.front() != '"' || name.back() != '"') return std::nullopt;
  return Download{std::string(name.substr(1, name.size() - 2)), ValueOf(line.substr(comma + 1))};
}

bool isAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

double ValueOf(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10)
      value += (text[i] - '0') * scale;
  }
  return negative ? -value : value;
}

std::optional<Download> ParseHistoryLine(std::string_view line, HistoryKind kind) {
  if (kind == HistoryKind::KTX) {
    if (columns(line, 48, 48) != "D") return std::nullopt;
    return Download{nameField(columns(line, 24, 35)), countField(columns(line, 37, 46))};
  }
  // WTERM and Air Craft write the same columns: the size is rate x transfer time.
  if (columns(line, 19, 20) != "DL") return std::nullopt;
  std::string_view time = columns(line, 22, 26); // mm:ss
  std::string_view minutes = time.substr(0, 2);
  std::string_view seconds = time.size() > 2 ? time.substr(time.size() - 2) : time;
  double duration = std::round(60 * ValueOf(minutes) + ValueOf(seconds));
  return Download{nameField(columns(line, 29, 40)), countField(columns(line, 43, 48)) * duration};
}

Download ParseFileLine(std::string_view line) {
  return Download{nameField(columns(line, 6, 17)), ValueOf(trimLeft(columns(line, 19, 25)))};
}

std::string SizeText(double size) {
  if (std::isfinite(size) && size == std::floor(size) && std::fabs(size) < 1e15)
    return numberText(static_cast<long>(size));
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, size, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::string EntryLine(const Download& d) { return "\"" + d.name + "\"," + SizeText(d.size); }

std::string BucketName(std::string_view fileName) {
  if (fileName.empty()) return {};
  std::string_view ch = fileName.substr(0, charLength(fileName, 0));
  const auto first = static_cast<unsigned char>(ch[0]);
  bool plain = false;
  if (ch.size() == 1) {
    // Letters fold to one case: the platform's names ignore it. Half-width katakana stand
    // for themselves.
    plain = isAsciiAlnum(first) || (first >= 0xA1 && first <= 0xDF);
  } else {
    // A double-byte character whose trail byte is "\" would split the path; one without a
    // counterpart on the host would not come back as itself.
    plain = ch[1] != '\\' &&
            platform::utf8ToSjis(platform::sjisToUtf8(ch)) == ch;
  }
  if (plain) return toUpperAscii(ch);
  static const char kHex[] = "0123456789ABCDEF";
  std::string name = "_";
  for (unsigned char c : ch) {
    name += kHex[c >> 4];
    name += kHex[c & 0x0F];
  }
  return name;
}

std::string WorkDirectory() {
  // In the user's private scratch directory: nothing planted there by someone else can be
  // emptied or written through, and the index stays unreadable to others.
  return platform::utf8ToSjis(platform::privateScratchDir(), platform::Unconvertible::KeepBytes) +
         "/ZELK_CHK\\";
}

HistoryIndex::HistoryIndex(Context& ctx) : ctx_(ctx) {}

HistoryIndex::~HistoryIndex() { remove(); }

bool HistoryIndex::prepare() {
  if (!active_) savedTempDir_ = ctx_.tempDir;
  active_ = true;
  workDir_ = WorkDirectory();
  ctx_.tempDir = workDir_;
  // Left over from an interrupted check: emptied and made again. Each step may find nothing
  // to do.
  const std::string dir = workDir_.substr(0, workDir_.size() - 1);
  platform::deleteFiles(workDir_ + "*.*");
  platform::removeDirectory(dir);
  ctx_.lastError = 0;
  if (int err = platform::makeDirectory(dir); err != 0) {
    ctx_.lastError = err;
    return false;
  }
  return true;
}

void HistoryIndex::append(const Download& d) {
  if (d.name.empty()) return; // nothing could ever be looked up under it
  // One open and close per entry: nothing is held back between sources.
  platform::File bucket;
  int err = bucket.open(workDir_ + BucketName(d.name), platform::OpenMode::Append);
  if (err == 0) err = bucket.writeLine(EntryLine(d));
  int closeErr = bucket.close();
  if (err == 0) err = closeErr;
  if (err != 0) ctx_.lastError = err;
}

bool HistoryIndex::indexHistoryFile(std::string_view path, HistoryKind kind) {
  if (toUpperAscii(path) == "NONE") return true;
  Screen& scr = ctx_.screen;
  static const std::string notFound = sjis(" が見つかりません");
  static const std::string working = sjis(" を処理中...");
  if (ProbeFile(ctx_, path) != 0) {
    PrintLine(scr, std::string(path) + notFound);
    return false;
  }
  Print(scr, std::string(path) + working);
  platform::File in;
  if (int err = in.open(path, platform::OpenMode::Input); err != 0) {
    ctx_.lastError = err;
    PrintLine(scr, "");
    return false;
  }
  const long length = in.size();
  std::string line;
  bool ok = true;
  for (;;) {
    int err = in.readLine(line);
    if (err == platform::kPastEnd) break;
    if (err != 0) {
      ctx_.lastError = err;
      ok = false;
      break;
    }
    showProgress(scr, in.position(), length);
    if (std::optional<Download> d = ParseHistoryLine(line, kind)) append(*d);
  }
  PrintLine(scr, "");
  return ok;
}

void HistoryIndex::indexDwnFile(std::string_view path) {
  Screen& scr = ctx_.screen;
  Print(scr, "     " + std::string(path) + " .....");
  platform::File in;
  if (int err = in.open(path, platform::OpenMode::Input); err != 0) {
    ctx_.lastError = err;
    PrintLine(scr, "");
    return;
  }
  const long length = in.size();
  std::string line;
  for (;;) {
    int err = in.readLine(line);
    if (err != 0) {
      if (err != platform::kPastEnd) ctx_.lastError = err;
      break;
    }
    showProgress(scr, in.position(), length);
    append(ParseFileLine(line));
  }
  in.close();
  PrintLine(scr, "");
}

bool HistoryIndex::lookUp(std::string_view name, double size) const {
  if (name.empty() || !active_) return false;
  platform::File bucket;
  if (bucket.open(workDir_ + BucketName(name), platform::OpenMode::Input) != 0) return false;
  std::string line;
  while (bucket.readLine(line) == 0) {
    std::optional<Download> d = parseEntryLine(line);
    if (d && equalsIgnoreCase(d->name, name) && std::fabs(size - d->size) < 20) return true;
  }
  return false;
}

void HistoryIndex::remove() {
  if (!active_) return;
  platform::deleteFiles(workDir_ + "*.*");
  platform::removeDirectory(workDir_.substr(0, workDir_.size() - 1));
  ctx_.tempDir = savedTempDir_;
  active_ = false;
}

} // namespace zelk::dlcheck
