#include "logcut/sections.h"

#include "platform/sjis.h"
#include "screen/screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zelk::logcut {

namespace {

constexpr char kEsc = 0x1B, kBel = 0x07, kBs = 0x08;

// Today's terminal programs capture in UTF-8: a log whose bytes are UTF-8 and not plain
// ASCII is taken as UTF-8. The whole log decides, so a log reads the same way on every run
// (a character cut off by the end of the capture does not count against it).
bool looksUtf8(std::string_view bytes) {
  const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return !ascii && platform::isValidUtf8Prefix(bytes);
}

// Where an escape sequence starting at line[i] (ESC) ends.
size_t escapeEnd(std::string_view line, size_t i) {
  const size_t n = line.size();
  if (i + 1 >= n) return n;
  const unsigned char kind = static_cast<unsigned char>(line[i + 1]);
  size_t j = i + 2;
  if (kind == '[') { // CSI: parameters, intermediates, one final byte
    while (j < n && static_cast<unsigned char>(line[j]) >= 0x20 && static_cast<unsigned char>(line[j]) <= 0x3F) ++j;
    return j < n && static_cast<unsigned char>(line[j]) >= 0x40 && static_cast<unsigned char>(line[j]) <= 0x7E ? j + 1 : j;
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
  while (j < n && static_cast<unsigned char>(line[j]) >= 0x20 && static_cast<unsigned char>(line[j]) <= 0x2F) ++j;
  return j < n && static_cast<unsigned char>(line[j]) >= 0x30 && static_cast<unsigned char>(line[j]) <= 0x7E ? j + 1 : j;
}

// Removes what a terminal acted on instead of showing: CSI and OSC sequences, other escape
// pairs, BEL, and a backspace together with the character it went back over (overstrike
// shows the character typed last). Works on Shift-JIS, never splitting a character.
void stripControls(std::string& line) {
  if (line.find_first_of("\x1B\x07\x08") == std::string::npos) return;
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
      const bool pair = platform::isLeadByte(c) && i + 1 < in.size() && static_cast<unsigned char>(in[i + 1]) >= 0x40;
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
  open_ = false;
  std::string bytes;
  int err = platform::readWholeFile(dosPath, bytes);
  if (err != 0) return err;
  bytes_.swap(bytes);
  end_ = bytes_.size();
  if (end_ > 0 && bytes_[end_ - 1] == 0x1A) --end_; // the DOS end-of-file mark
  utf8_ = looksUtf8(std::string_view(bytes_).substr(0, end_));
  pos_ = std::min(static_cast<size_t>(std::max(startOffset, 0L)), end_);
  // Resuming inside a character (a capture cut mid-way): start at the next one.
  while (utf8_ && pos_ < end_ && (static_cast<unsigned char>(bytes_[pos_]) & 0xC0) == 0x80) ++pos_;
  markControls();
  open_ = true;
  return 0;
}

std::string_view LogReader::rawLine() {
  const size_t nl = bytes_.find('\n', pos_);
  const size_t stop = nl == std::string::npos || nl >= end_ ? end_ : nl;
  std::string_view raw = std::string_view(bytes_).substr(pos_, stop - pos_);
  pos_ = stop < end_ ? stop + 1 : end_;
  if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
  return raw;
}

void LogReader::cook(std::string_view raw, std::string& line) const {
  if (utf8_) line = platform::utf8ToSjis(raw, platform::Unconvertible::Replace);
  else line.assign(raw);
  stripControls(line);
}

// One pass over the log marks the blocks that hold a byte cooking removes; a line in a
// block without one is clean. The loop has no early exit so that the compiler vectorises it.
void LogReader::markControls() {
  controlBlocks_.assign(end_ / kControlBlock + 1, 0);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes_.data());
  // Reading starts at pos_ (a resumed log): the blocks before it are never asked about.
  for (size_t block = pos_ / kControlBlock; block * kControlBlock < end_; ++block) {
    const size_t stop = std::min(end_, (block + 1) * kControlBlock);
    unsigned char any = 0;
    for (size_t i = block * kControlBlock; i < stop; ++i) any |= (b[i] == kEsc) | (b[i] == kBel) | (b[i] == kBs);
    controlBlocks_[block] = any;
  }
}

bool LogReader::hasControls(size_t from, size_t to) const {
  bool marked = false;
  for (size_t block = from / kControlBlock; block * kControlBlock < to; ++block) marked = marked || controlBlocks_[block];
  if (!marked) return false;
  const std::string_view part = std::string_view(bytes_).substr(from, to - from);
  return part.find_first_of("\x1B\x07\x08") != std::string_view::npos;
}

bool LogReader::next(std::string& line) {
  if (!open_ || pos_ >= end_) return false;
  cook(rawLine(), line);
  return true;
}

bool LogReader::nextCandidate(const StartFilter& filter, std::string& line) {
  while (open_ && pos_ < end_) {
    const size_t from = pos_;
    const std::string_view raw = rawLine();
    // A Shift-JIS line without control bytes reads as it was captured: it is looked at in
    // place and copied only when it may start a section.
    if (!utf8_ && !hasControls(from, from + raw.size())) {
      if (!filter.mayStart(raw)) continue;
      line.assign(raw);
      return true;
    }
    cook(raw, line);
    if (filter.mayStart(line)) return true;
  }
  return false;
}

bool LogReader::atEnd() const { return !open_ || pos_ >= end_; }

long LogReader::size() const { return open_ ? static_cast<long>(bytes_.size()) : 0; }

const char* LogReader::encodingName() const { return utf8_ ? "UTF-8" : "Shift-JIS"; }

void RunState::announce(std::string_view screenLine, std::string_view cutLogLine) {
  if (!screenLine.empty()) toScreen(screenLine);
  if (!cutLogLine.empty()) toCutLog(cutLogLine);
}

void RunState::toScreen(std::string_view line) { PrintLine(ctx.screen, line); }

// The cut-out log is a record for the user; a failed write must not stop the run.
void RunState::toCutLog(std::string_view line) {
  if (cutLog.isOpen()) cutLog.writeLine(line);
}

} // namespace zelk::logcut
