#include "textutil/textutil.h"

#include "platform/files.h"
#include "platform/sjis.h"

#include <algorithm>
#include <climits>

namespace zelk {

namespace {

constexpr std::string_view kWideBlank = "\x81\x40";

bool isBlankChar(std::string_view c) { return c == " " || c == kWideBlank; }

void checkIndex(const StringTable& table, long index, const char* routine) {
  if (index < 0 || static_cast<size_t>(index) >= table.size())
    throw FatalError(std::string(routine) + ": table index " + std::to_string(index) + " beyond bound " +
                     std::to_string(static_cast<long>(table.size()) - 1));
}

// Byte offset just past the last character equal to one of the given one-byte characters,
// or 0 when there is none. Walks character by character so that a trail byte 5Ch (the
// second byte of many kanji) is never taken for a "\".
size_t pastLastSeparator(std::string_view path, std::string_view separators) {
  size_t end = 0;
  for (size_t pos = 0; pos < path.size();) {
    size_t len = charLength(path, pos);
    if (len == 1 && separators.find(path[pos]) != std::string_view::npos) end = pos + 1;
    pos += len;
  }
  return end;
}

// On the host "/" separates as well as "\"; neither can be part of a DOS name.
constexpr std::string_view kDirSeparators = "\\/";
constexpr std::string_view kPathSeparators = ":\\/";

// True when the last character (not merely the last byte) is a separator.
bool endsInSeparator(std::string_view path) {
  return !path.empty() && (path.back() == '\\' || path.back() == '/') &&
         pastLastSeparator(path, kDirSeparators) == path.size();
}

} // namespace

std::string sjis(std::string_view utf8) {
  if (!platform::isValidUtf8(utf8)) throw FatalError("sjis(): literal is not valid UTF-8");
  std::string out = platform::utf8ToSjis(utf8, platform::Unconvertible::Replace);
  // The converter puts "?" where a character has no Shift-JIS form. "?" (3Fh) is never a
  // trail byte, so a count of it tells whether anything was replaced.
  if (std::count(out.begin(), out.end(), '?') != std::count(utf8.begin(), utf8.end(), '?'))
    throw FatalError("sjis(): literal holds a character that Shift-JIS cannot hold: " + std::string(utf8));
  return out;
}

// ---- Character model -------------------------------------------------------------------

size_t findChar(std::string_view text, std::string_view needle, size_t from) {
  if (needle.empty()) return std::string_view::npos;
  const char first = needle[0];
  for (size_t pos = 0; pos < text.size(); pos += charLength(text, pos)) {
    if (text[pos] == first && pos >= from && text.compare(pos, needle.size(), needle) == 0) return pos;
  }
  return std::string_view::npos;
}

bool containsChar(std::string_view text, std::string_view needle) {
  return findChar(text, needle) != std::string_view::npos;
}

std::vector<std::string_view> splitChars(std::string_view text) {
  std::vector<std::string_view> chars;
  for (size_t pos = 0; pos < text.size();) {
    size_t len = charLength(text, pos);
    chars.push_back(text.substr(pos, len));
    pos += len;
  }
  return chars;
}

size_t charCount(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size(); pos += charLength(text, pos)) ++n;
  return n;
}

std::string cutBytes(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text); // no character can cross the end
  size_t pos = 0;
  while (pos < text.size()) {
    size_t len = charLength(text, pos);
    if (pos + len > maxBytes) break;
    pos += len;
  }
  return std::string(text.substr(0, pos));
}

std::string fitField(std::string_view text, size_t width) {
  std::string out = cutBytes(text, width);
  out.resize(width, ' ');
  return out;
}

std::string toUpperAscii(std::string_view text) {
  std::string out(text);
  for (size_t pos = 0; pos < out.size();) {
    size_t len = charLength(out, pos);
    if (len == 1 && out[pos] >= 'a' && out[pos] <= 'z') out[pos] = static_cast<char>(out[pos] - 'a' + 'A');
    pos += len;
  }
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && toUpperAscii(a) == toUpperAscii(b);
}

std::string trimLeft(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t len = charLength(text, pos);
    if (!isBlankChar(text.substr(pos, len))) break;
    pos += len;
  }
  return std::string(text.substr(pos));
}

std::string trimRight(std::string_view text) {
  size_t keep = 0; // end of the last non-blank character
  for (size_t pos = 0; pos < text.size();) {
    size_t len = charLength(text, pos);
    if (!isBlankChar(text.substr(pos, len))) keep = pos + len;
    pos += len;
  }
  return std::string(text.substr(0, keep));
}

std::string trim(std::string_view text) { return trimRight(trimLeft(text)); }

std::string trimRightAscii(std::string_view text) {
  // 20h is never a trail byte, so a byte-wise scan is safe here.
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

std::string numberText(long n) { return std::to_string(n); }

bool parseNumber(std::string_view text, long& value, size_t* end) {
  size_t pos = text.find_first_not_of(' ');
  if (pos == std::string_view::npos) pos = text.size();
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  long v = 0;
  const size_t first = pos;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    int digit = text[pos] - '0';
    // Saturate instead of overflowing; callers range-check the value.
    v = v > (LONG_MAX - digit) / 10 ? LONG_MAX : v * 10 + digit;
  }
  if (end) *end = pos;
  if (pos == first) return false;
  value = negative ? -v : v;
  return true;
}

// ---- The shared one-routine modules ----------------------------------------------------

void S_FDEV(std::string& base, std::string& ext, std::string& name) {
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  // 2Eh is never a trail byte, so the first "." can be found byte-wise.
  size_t dot = name.find('.');
  if (dot == std::string::npos) {
    base = name;
    ext.clear();
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
}

void S_SEPARA(int& count, StringTable& table, std::string_view text, std::string_view delimiters) {
  if (text.empty()) {
    count = 0;
    return;
  }
  const std::vector<std::string_view> delims = splitChars(delimiters);
  long n = 1;
  checkIndex(table, n, "S_SEPARA");
  for (size_t pos = 0; pos < text.size();) {
    size_t len = charLength(text, pos);
    std::string_view c = text.substr(pos, len);
    if (std::find(delims.begin(), delims.end(), c) != delims.end()) {
      ++n;
      // The field exists even when it stays empty; the caller will read it.
      checkIndex(table, n, "S_SEPARA");
    } else {
      table[static_cast<size_t>(n)].append(c);
    }
    pos += len;
  }
  count = static_cast<int>(n);
}

void S_FIND2(const StringTable& table, std::string_view key, int first, int last, int ignoreCase,
             int wholeMatch, int& result) {
  result = -1;
  if (key.empty() && wholeMatch == 0) return;
  const std::string k = ignoreCase != 0 ? toUpperAscii(key) : std::string(key);
  for (int i = first; i <= last; ++i) {
    checkIndex(table, i, "S_FIND2");
    const std::string& entry = table[static_cast<size_t>(i)];
    const std::string e = ignoreCase != 0 ? toUpperAscii(entry) : entry;
    bool match = wholeMatch != 0 ? e == k : e.find(k) != std::string::npos;
    if (match) {
      result = i;
      return;
    }
  }
}

std::string RemoveChar(std::string_view text, std::string_view ch) {
  if (ch.empty()) return std::string(text);
  if (ch.size() == 1 && std::none_of(text.begin(), text.end(),
                                     [](char c) { return isLeadByte(static_cast<unsigned char>(c)); })) {
    // Without a lead byte every byte is a character of its own.
    std::string out(text);
    out.erase(std::remove(out.begin(), out.end(), ch[0]), out.end());
    return out;
  }
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    size_t len = charLength(text, pos);
    std::string_view c = text.substr(pos, len);
    if (c != ch) out.append(c);
    pos += len;
  }
  return out;
}

namespace {
bool isBareDrive(std::string_view path) {
  return path.size() == 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}
} // namespace

std::string S_EN(std::string& path, int mode) {
  path = toUpperAscii(path);
  std::string out = path;
  switch (mode) {
  case 1:
    if (!endsInSeparator(out)) out += '\\';
    break;
  case 2:
    // A bare drive names its current directory and stays as it is; any other directory,
    // however short ("UP", "DB"), must become a prefix or it would prefix the file names.
    if (!out.empty() && !endsInSeparator(out) && !isBareDrive(out)) out += '\\';
    break;
  case 3:
    // A lone "\" is the root, not a prefix: emptying it would name the current directory.
    if (endsInSeparator(out) && out.size() != 3 && out.size() != 1) out.pop_back();
    break;
  default:
    break;
  }
  return out;
}

std::string S_EN(const std::string& path, int mode) {
  std::string copy = path;
  return S_EN(copy, mode);
}

void S_GETPAT(std::string& path, std::string& directory) {
  size_t end = pastLastSeparator(path, kPathSeparators);
  directory = path.substr(0, end);
  path.erase(0, end);
}

bool ExpandPatterns(int& count, StringTable& table) {
  StringTable found; // the expansion's own table, entries 0..256
  found.reserve(kMaxExpandedNames + 1);
  found.emplace_back();
  bool dropped = false;
  for (int i = 1; i <= count; ++i) {
    checkIndex(table, i, "ExpandPatterns");
    const std::string& pattern = table[static_cast<size_t>(i)];
    const std::string directory = pattern.substr(0, pastLastSeparator(pattern, kPathSeparators));
    std::vector<platform::DirEntry> entries;
    if (platform::findFiles(pattern, entries) != platform::kOk || entries.empty()) {
      if (found.size() > kMaxExpandedNames) {
        dropped = true;
        continue;
      }
      found.push_back(pattern);
      continue;
    }
    for (const platform::DirEntry& e : entries) {
      // Beyond 256 names the rest is dropped; the caller learns it from the result.
      if (found.size() > kMaxExpandedNames) {
        dropped = true;
        break;
      }
      // Names come upper-cased as the DOS search gives them; lookup ignores case anyway.
      found.push_back(directory + toUpperAscii(e.name));
    }
  }
  count = static_cast<int>(found.size()) - 1;
  for (int i = 1; i <= count; ++i) {
    checkIndex(table, i, "ExpandPatterns");
    table[static_cast<size_t>(i)] = std::move(found[static_cast<size_t>(i)]);
  }
  return dropped;
}

} // namespace zelk
