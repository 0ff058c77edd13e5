#include "logcut/sections.h"

#include "platform/files.h"
#include "platform/sjis.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zelk::logcut {

namespace {

constexpr char kEsc = 0x1B, kBel = 0x07, kBs = 0x08;

bool allAscii(std::string_view bytes) {
  unsigned char any = 0;
  for (const char c : bytes) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// How many bytes at the end of a block begin a UTF-8 character that the next block finishes.
size_t unfinishedTail(std::string_view bytes) {
  for (size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;
    const size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

// Today's terminal programs capture in UTF-8: a log whose bytes are UTF-8 and not plain
// ASCII is taken as UTF-8. The whole log decides, so a log reads the same way on every run
// (a character cut off by the end of the capture does not count against it). Read block by
// block, so a long log is never held whole.
bool looksUtf8(std::string_view dosPath) {
  platform::File in;
  if (in.open(dosPath, platform::OpenMode::Input) != 0) return false;
  bool ascii = true;
  std::string pending, joined; // a character that a block's end cut, and it with the next block
  std::string_view chunk;
  while (in.readChunk(chunk) == 0) {
    std::string_view part = chunk;
    if (!pending.empty()) {
      joined = pending;
      joined.append(chunk);
      part = joined;
      pending.clear();
    }
    if (ascii && allAscii(part)) continue;
    ascii = false;
    const size_t keep = unfinishedTail(part);
    if (!platform::isValidUtf8(part.substr(0, part.size() - keep))) return false;
    pending.assign(part.substr(part.size() - keep));
  }
  return !ascii && platform::isValidUtf8Prefix(pending);
}

// True when the line holds a byte that stripControls acts on. Three memchr scans: find_first_of
// with a set of three would search the set for every byte of the line.
bool hasControlByte(std::string_view line) {
  for (const char c : {kEsc, kBel, kBs})
    if (std::memchr(line.data(), c, line.size()) != nullptr) return true;
  return false;
}

// Where an escape sequence starting at line[i] (ESC) ends.
size_t escapeEnd(std::string_view line, size_t i) {
  const size_t n = line.size();
  if (i + 1 >= n) return n;
  const unsigned char kind = static_cast<unsigned char>(line[i + 1]);
  size_t j = i + 2;
  if (kind == '[') { // CSI: parameters, intermediates, one final byte
    while (j < n && static_cast<unsigned char>(line[j]) >= 0x20 &&
           static_cast<unsigned char>(line[j]) <= 0x3F)
      ++j;
    return j < n && static_cast<unsigned char>(line[j]) >= 0x40 && static_cast<unsigned char>(line[j]) <= 0x7E
               ? j + 1
               : j;
  }
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    // OSC and the other strings: up to BEL (OSC) or ESC "\"; unterminated, to the line's end.
    for (; j < n; ++j) {
      if (line[j] == kBel && kind == ']') return j + 1;
      if (line[j] == kEsc) return j + 1 < n && line[j + 1] == '\\' ? j + 2 : j;
    }
    return n;
  }
  // ESC, intermediates (a character set designation), one final byte; or a lone pair.
  j = i + 1;
  while (j < n && static_cast<unsigned char>(line[j]) >= 0x20 && static_cast<unsigned char>(line[j]) <= 0x2F)
    ++j;
  return j < n && static_cast<unsigned char>(line[j]) >= 0x30 && static_cast<unsigned char>(line[j]) <= 0x7E
             ? j + 1
             : j;
}

// Removes what a terminal acted on instead of showing: CSI and OSC sequences, other escape
// pairs, BEL, and a backspace together with the character it went back over (overstrike
// shows the character typed last). Works on Shift-JIS, never splitting a character.
void stripControls(std::string& line) {
  if (!hasControlByte(line)) return;
  std::string out;
  out.reserve(line.size());
  std::vector<size_t> starts; // where each character kept in out starts
  const std::string_view in(line);
  for (size_t i = 0; i < in.size();) {
    const unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == kEsc) {
      i = escapeEnd(in, i);
    } else if (c == kBel) {
      ++i;
    } else if (c == kBs) {
      if (!starts.empty()) {
        out.resize(starts.back());
        starts.pop_back();
      }
      ++i;
    } else {
      const bool pair =
          platform::isLeadByte(c) && i + 1 < in.size() && static_cast<unsigned char>(in[i + 1]) >= 0x40;
      const size_t len = pair ? 2 : 1;
      starts.push_back(out.size());
      out.append(in.substr(i, len));
      i += len;
    }
  }
  line.swap(out);
}

} // namespace

int LogReader::open(std::string_view dosPath, long startOffset) {
  file_ = platform::File();
  chunk_ = {};
  carry_.clear();
  headsAfterCr_ = 0;
  if (int err = file_.open(dosPath, platform::OpenMode::Input); err != 0) return err;
  utf8_ = looksUtf8(dosPath);
  if (int err = file_.seek(std::min(std::max(startOffset, 0L), file_.size())); err != 0) return err;
  // Resuming inside a character (a capture cut mid-way): start at the next one.
  skipContinuation_ = utf8_ && startOffset > 0;
  return 0;
}

bool LogReader::rawLine(std::string_view& raw, bool& clean) {
  carry_.clear();
  for (;;) {
    if (chunk_.empty() && !fetch()) { // the end of the log
      if (carry_.empty()) return false;
      raw = carry_;
      clean = !hasControlByte(raw);
      break;
    }
    const char* nl = static_cast<const char*>(std::memchr(chunk_.data(), '\n', chunk_.size()));
    if (nl == nullptr) {
      carry_.append(chunk_);
      chunk_ = {};
      continue;
    }
    const size_t len = static_cast<size_t>(nl - chunk_.data());
    if (carry_.empty()) {
      raw = chunk_.substr(0, len);
      clean = chunkClean_;
    } else {
      carry_.append(chunk_.substr(0, len));
      raw = carry_;
      clean = !hasControlByte(raw);
    }
    chunk_.remove_prefix(len + 1);
    break;
  }
  // A pty turns the host's CR LF into CR CR LF, and a logger may add more: a line ends at LF
  // after any run of CRs. A CR inside a line stays.
  while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  if (skipContinuation_) {
    size_t first = 0;
    while (first < raw.size() && (static_cast<unsigned char>(raw[first]) & 0xC0) == 0x80) ++first;
    raw.remove_prefix(first);
    skipContinuation_ = false;
  }
  return true;
}

// The next block of the log; whether it holds a control byte is asked once for the block.
bool LogReader::fetch() {
  if (file_.readChunk(chunk_) != 0) {
    chunk_ = {};
    return false;
  }
  chunkClean_ = !hasControlByte(chunk_);
  return true;
}

void LogReader::cook(std::string_view raw, std::string& line) const {
  if (utf8_)
    line = platform::utf8ToSjis(raw, platform::Unconvertible::Replace);
  else
    line.assign(raw);
  stripControls(line);
}

bool LogReader::next(std::string& line) {
  std::string_view raw;
  bool clean;
  if (!rawLine(raw, clean)) return false;
  cook(raw, line);
  return true;
}

// A log whose line ends a logger mangled (CR alone) holds the heads after a CR inside a line.
void LogReader::noteHeadAfterCr(const StartFilter& filter, std::string_view line) {
  for (size_t cr = line.find('\r'); cr != std::string_view::npos; cr = line.find('\r', cr + 1)) {
    if (filter.mayStart(line.substr(cr + 1))) {
      ++headsAfterCr_;
      return;
    }
  }
}

bool LogReader::nextCandidate(const StartFilter& filter, std::string& line) {
  std::string_view raw;
  bool clean;
  while (rawLine(raw, clean)) {
    // A Shift-JIS line without control bytes reads as it was captured: it is looked at as it
    // stands and copied only when it may start a section.
    if (!utf8_ && clean) {
      if (!filter.mayStart(raw)) {
        noteHeadAfterCr(filter, raw);
        continue;
      }
      line.assign(raw);
      return true;
    }
    // A UTF-8 line is converted whole only when its beginning may start a section; the
    // beginning is converted character by character until that is decided.
    if (utf8_ && clean) {
      head_.clear();
      size_t pos = 0;
      int m = filter.match(head_);
      for (size_t len;
           m == 1 && pos < raw.size() && (len = platform::appendSjisOfUtf8Char(raw.substr(pos), head_));) {
        pos += len;
        m = filter.match(head_);
      }
      if (m == 0 || (m == 1 && pos == raw.size())) {
        noteHeadAfterCr(filter, raw);
        continue;
      }
    }
    cook(raw, line);
    if (filter.mayStart(line)) return true;
    noteHeadAfterCr(filter, line);
  }
  return false;
}

bool LogReader::atEnd() const { return chunk_.empty() && file_.atEnd(); }

long LogReader::size() const { return file_.isOpen() ? file_.size() : 0; }

const char* LogReader::encodingName() const { return utf8_ ? "UTF-8" : "Shift-JIS"; }

void RunState::announce(std::string_view screenLine, std::string_view cutLogLine) {
  if (!screenLine.empty()) toScreen(screenLine);
  if (!cutLogLine.empty()) toCutLog(cutLogLine);
}

void RunState::toScreen(std::string_view line) { observer.line(line); }

// The cut-out log is staged like every file of the run: a failed write of it fails the run,
// which the scanner sees after the section.
void RunState::toCutLog(std::string_view line) {
  if (cutLog.isOpen()) (void)cutLog.writeLine(line);
}

} // namespace zelk::logcut
