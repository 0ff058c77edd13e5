// Shift-JIS <-> UTF-8 through iconv's CP932 table, which carries the NEC row 13 and the
// IBM/NEC-selected extensions; half-width katakana A1h..DFh are single bytes there.
#include "platform/sjis.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <iconv.h>
#include <stdexcept>

namespace zelk::platform {
namespace {

class Converter {
public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts as far as it can; returns the number of input bytes consumed (all of them, or
  // up to the first sequence it cannot convert).
  size_t convert(std::string_view in, std::string& out) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[4096];
    while (srcLeft > 0) {
      char* dst = buf;
      size_t dstLeft = sizeof buf;
      size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buf, static_cast<size_t>(dst - buf));
      if (r == static_cast<size_t>(-1) && errno != E2BIG)
        break; // EILSEQ or EINVAL: the caller handles the offending bytes
    }
    return in.size() - srcLeft;
  }

private:
  iconv_t cd_;
};

Converter& toUtf8() {
  thread_local Converter c("UTF-8", "CP932");
  return c;
}
Converter& toSjis() {
  thread_local Converter c("CP932", "UTF-8");
  return c;
}

// iconv's answer per character, asked the first time the character is met: characters convert
// one by one (CP932 keeps no state between them), so a lookup gives what iconv would give at
// that place in a text. Rows of 256 entries are made as they are first touched.
template <size_t MaxBytes> class CharTable {
public:
  struct Entry {
    char bytes[MaxBytes];
    std::uint8_t length = 0; // 0: iconv has no character here
    bool known = false;
  };

  // in: the character's bytes; index: a number below 65536 that names it.
  const Entry& lookUp(unsigned index, std::string_view in, Converter& c) {
    auto& row = rows_[index >> 8 & 0xFF];
    if (!row) row = std::make_unique<std::array<Entry, 256>>();
    Entry& e = (*row)[index & 0xFF];
    if (!e.known) {
      e.known = true;
      std::string out;
      // Kept only when iconv takes the bytes as one character of at most MaxBytes bytes, which
      // every CP932 character is both ways.
      if (c.convert(in, out) == in.size() && !out.empty() && out.size() <= MaxBytes) {
        std::memcpy(e.bytes, out.data(), out.size());
        e.length = static_cast<std::uint8_t>(out.size());
      }
    }
    return e;
  }

private:
  std::array<std::unique_ptr<std::array<Entry, 256>>, 256> rows_;
};

// Shift-JIS to UTF-8: a one-byte character by its byte (row 0), a pair by lead * 256 + trail.
using Utf8Table = CharTable<3>;
Utf8Table& utf8Table() {
  thread_local Utf8Table t;
  return t;
}
// UTF-8 to Shift-JIS: a character of the Basic Plane by its code point.
using SjisTable = CharTable<2>;
SjisTable& sjisTable() {
  thread_local SjisTable t;
  return t;
}

bool isTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

bool allAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Length of the one Shift-JIS character that iconv refused at the start of s.
size_t badSjisLength(std::string_view s) {
  if (s.size() >= 2 && isLeadByte(static_cast<unsigned char>(s[0])) &&
      isTrailByte(static_cast<unsigned char>(s[1])))
    return 2;
  return 1;
}

// Length of the UTF-8 sequence at the start of s: of the whole character when well formed
// (complete = true), else of its longest valid beginning (at least 1 byte).
size_t utf8SequenceLength(std::string_view s, bool& complete) {
  complete = false;
  if (s.empty()) return 0;
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) {
    complete = true;
    return 1;
  }
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F; // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  size_t i = 1;
  for (; i < len && i < s.size(); ++i) {
    unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
    if (b(i) < l || b(i) > h) return i;
  }
  complete = i == len;
  return i;
}

// Copies each run of ASCII as it is (it is itself both ways) and hands every other character
// to convertOne(i, out), which appends its converted form and returns where the next one starts.
template <class ConvertOne>
std::string convertRuns(std::string_view text, size_t reserve, ConvertOne convertOne) {
  if (allAscii(text)) return std::string(text);
  std::string out;
  out.reserve(reserve);
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      i = convertOne(i, out);
      continue;
    }
    const size_t start = i;
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    out.append(text.substr(start, i - start));
  }
  return out;
}

} // namespace

std::string sjisToUtf8(std::string_view sjis, Unconvertible policy) {
  Utf8Table& table = utf8Table();
  return convertRuns(sjis, sjis.size() * 3 / 2, [&](size_t i, std::string& out) {
    const auto c = static_cast<unsigned char>(sjis[i]);
    const Utf8Table::Entry* e = nullptr;
    size_t length = 1;
    if (isLeadByte(c) && i + 1 < sjis.size()) {
      e = &table.lookUp(c << 8 | static_cast<unsigned char>(sjis[i + 1]), sjis.substr(i, 2), toUtf8());
      length = 2;
    }
    if (!e || e->length == 0) {
      e = &table.lookUp(c, sjis.substr(i, 1), toUtf8());
      length = 1;
    }
    if (e->length != 0) {
      out.append(e->bytes, e->length);
      return i + length;
    }
    const size_t bad = badSjisLength(sjis.substr(i));
    if (policy == Unconvertible::KeepBytes)
      out.append(sjis.substr(i, bad));
    else
      out.append("\xEF\xBF\xBD"); // U+FFFD
    return i + bad;
  });
}

// The table's entry for one whole UTF-8 character of two or three bytes.
const SjisTable::Entry& sjisEntry(SjisTable& table, std::string_view ch) {
  return table.lookUp(firstCodePoint(ch), ch, toSjis());
}

std::string utf8ToSjis(std::string_view utf8, Unconvertible policy) {
  SjisTable& table = sjisTable();
  return convertRuns(utf8, utf8.size(), [&](size_t i, std::string& out) {
    bool complete;
    const std::string_view rest = utf8.substr(i);
    const size_t len = utf8SequenceLength(rest, complete);
    if (complete && len <= 3) {
      const SjisTable::Entry& e = sjisEntry(table, rest.substr(0, len));
      if (e.length != 0) {
        out.append(e.bytes, e.length);
        return i + len;
      }
    } else if (complete && toSjis().convert(rest.substr(0, len), out) == len) {
      return i + len;
    }
    if (policy == Unconvertible::KeepBytes)
      out.append(rest.substr(0, len));
    else
      out.push_back('?');
    return i + len;
  });
}

size_t appendSjisOfUtf8Char(std::string_view utf8, std::string& out) {
  bool complete;
  const size_t len = utf8SequenceLength(utf8, complete);
  if (!complete || len > 3) return 0;
  if (len == 1) {
    out += utf8[0];
    return 1;
  }
  const SjisTable::Entry& e = sjisEntry(sjisTable(), utf8.substr(0, len));
  if (e.length != 0)
    out.append(e.bytes, e.length);
  else
    out.push_back('?');
  return len;
}

bool utf8ToSjisStrict(std::string_view utf8, std::string& sjis, size_t& badOffset, size_t& badLength) {
  std::string out;
  out.reserve(utf8.size());
  const size_t total = utf8.size();
  size_t done = allAscii(utf8) ? (out.assign(utf8), total) : toSjis().convert(utf8, out);
  if (done < total) {
    bool complete;
    badOffset = done;
    badLength = utf8SequenceLength(utf8.substr(done), complete);
    return false;
  }
  sjis.swap(out);
  return true;
}

void appendUtf8(std::uint32_t cp, std::string& out) {
  const auto put = [&](std::uint32_t byte) { out += static_cast<char>(byte); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | cp >> 6);
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | cp >> 12);
    put(0x80 | (cp >> 6 & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    put(0xF0 | cp >> 18);
    put(0x80 | (cp >> 12 & 0x3F));
    put(0x80 | (cp >> 6 & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

std::uint32_t firstCodePoint(std::string_view s) {
  if (s.empty()) return 0;
  const auto b = [&](size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i])); };
  const std::uint32_t c = b(0);
  if (c < 0x80) return c;
  if ((c & 0xE0) == 0xC0 && s.size() >= 2) return ((c & 0x1F) << 6) | (b(1) & 0x3F);
  if ((c & 0xF0) == 0xE0 && s.size() >= 3) return ((c & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  if ((c & 0xF8) == 0xF0 && s.size() >= 4)
    return ((c & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  return 0xFFFD;
}

std::string codePointName(std::string_view seq) {
  if (seq.empty()) return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04lX", static_cast<unsigned long>(firstCodePoint(seq)));
  return buf;
}

bool codesetKnown(const std::string& codeset) {
  iconv_t probe = iconv_open(codeset.c_str(), "UTF-8");
  if (probe == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(probe);
  return true;
}

std::string utf8ToCodeset(const std::string& codeset, std::string_view utf8) {
  Converter c(codeset.c_str(), "UTF-8");
  std::string result;
  while (!utf8.empty()) {
    utf8.remove_prefix(c.convert(utf8, result));
    if (utf8.empty()) break;
    bool complete;
    result.push_back('?');
    utf8.remove_prefix(utf8SequenceLength(utf8, complete));
  }
  return result;
}

bool codesetToUtf8(const std::string& codeset, std::string_view in, std::string& utf8, size_t& badOffset) {
  Converter c("UTF-8", codeset.c_str());
  std::string result;
  size_t done = c.convert(in, result);
  if (done < in.size()) {
    badOffset = done;
    return false;
  }
  utf8.swap(result);
  return true;
}

namespace {
// cutEndAllowed: a sequence cut short by the end of the bytes counts as valid. One pass
// without calls: a whole capture goes through here before it is cut.
bool validUtf8(std::string_view bytes, bool cutEndAllowed) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const unsigned c = p[i];
    if (c < 0x80) {
      ++i;
      while (i + 8 <= n) { // eight ASCII bytes at a time
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ull) break;
        i += 8;
      }
      continue;
    }
    // The common case of Japanese text: a three-byte character outside E0 and ED.
    if (c >= 0xE1 && c <= 0xEF && c != 0xED && i + 2 < n && (p[i + 1] & 0xC0) == 0x80 &&
        (p[i + 2] & 0xC0) == 0x80) {
      i += 3;
      continue;
    }
    bool complete;
    const size_t len = utf8SequenceLength(bytes.substr(i), complete);
    // Incomplete: valid only as a beginning that the end cut off.
    if (!complete) return cutEndAllowed && i + len == n && c >= 0xC2 && c <= 0xF4;
    i += len;
  }
  return true;
}
} // namespace

bool isValidUtf8(std::string_view bytes) { return validUtf8(bytes, false); }
bool isValidUtf8Prefix(std::string_view bytes) { return validUtf8(bytes, true); }

} // namespace zelk::platform
