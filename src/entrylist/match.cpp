// The list search's comparison: an entry matches a text whatever its blanks, the case of its
// ASCII letters and the width of its half-width characters.
#include "entrylist/entrylist.h"

#include "textutil/textutil.h"

#include <algorithm>

namespace zelk::entrylist {

namespace {

constexpr unsigned char kVoicedMark = 0xDE, kSemiVoicedMark = 0xDF;

// The full-width form of a character of a key: two bytes, or none at all.
struct WideForm {
  char bytes[2] = {};
  std::uint8_t size = 0;
  std::string_view view() const { return {bytes, size}; }
};

} // namespace

// The full-width forms by the byte of a half-width character, alone and joined with a sound mark
// after it.
struct WideForms {
  std::array<WideForm, 256> single, voiced, semiVoiced;
  // No two printable ASCII characters share a form, nor one with a kana, and no kana is without
  // one: where an ASCII text and an entry differ in a single-byte character, their wide forms
  // differ there too.
  bool asciiApart = false;
};

namespace {

// Full-width forms of ASCII 21h..7Eh, in order.
std::string wideAscii() {
  return sjis(
      "！＂＃＄％＆＇（）＊＋，－．／０１２３４５６７８９：；＜＝＞？＠ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯ"
      "ＰＱＲＳＴＵＶＷＸＹＺ［＼］＾＿｀ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝～");
}

// Full-width forms of the half-width katakana A1h..DFh, in order.
std::string wideKana() {
  return sjis("。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホ"
              "マミムメモヤユヨラリルレロワン゛゜");
}

WideForm formAt(const std::string& table, size_t index) {
  WideForm form;
  if (2 * index + 2 > table.size()) return form;
  form.bytes[0] = table[2 * index];
  form.bytes[1] = table[2 * index + 1];
  form.size = 2;
  return form;
}

// A voiced (or semi-voiced) sound mark after a half-width kana joins it into one full-width
// character: ｶﾞ is ガ, ﾊﾟ is パ, ｳﾞ is ヴ. None when the two do not join.
WideForm joinedForm(const std::string& kana, unsigned char base, unsigned char mark) {
  if (mark == kVoicedMark && base == 0xB3) return formAt(sjis("ヴ"), 0);
  int step = 0;
  if (mark == kVoicedMark && ((base >= 0xB6 && base <= 0xC4) || (base >= 0xCA && base <= 0xCE))) step = 1;
  if (mark == kSemiVoicedMark && base >= 0xCA && base <= 0xCE) step = 2;
  if (step == 0) return {};
  WideForm form = formAt(kana, base - 0xA1u);
  if (form.size != 2) return {};
  form.bytes[1] = static_cast<char>(static_cast<unsigned char>(form.bytes[1]) + step);
  return form;
}

WideForms makeWideForms() {
  WideForms forms;
  const std::string ascii = wideAscii(), kana = wideKana();
  for (unsigned c = 0x21; c <= 0x7E; ++c) forms.single[c] = formAt(ascii, c - 0x21);
  for (unsigned c = 0xA1; c <= 0xDF; ++c) {
    const auto base = static_cast<unsigned char>(c);
    forms.single[c] = formAt(kana, c - 0xA1);
    forms.voiced[c] = joinedForm(kana, base, kVoicedMark);
    forms.semiVoiced[c] = joinedForm(kana, base, kSemiVoicedMark);
  }
  forms.asciiApart = true;
  for (unsigned c = 0xA1; c <= 0xDF; ++c)
    if (forms.single[c].size == 0) forms.asciiApart = false;
  for (unsigned a = 0x21; a <= 0x7E; ++a) {
    const std::string_view form = forms.single[a].view();
    for (unsigned c = 0; c < 256; ++c) {
      if (form.empty() || (c != a && forms.single[c].view() == form) || forms.voiced[c].view() == form ||
          forms.semiVoiced[c].view() == form)
        forms.asciiApart = false;
    }
  }
  return forms;
}

const WideForms& wideForms() {
  static const WideForms forms = makeWideForms(); // constant once made
  return forms;
}

unsigned char byteAt(std::string_view text, size_t pos) { return static_cast<unsigned char>(text[pos]); }

// Makes a text its key: the text without its blanks (a trail byte is never a blank), the ASCII
// letters among its characters upper-cased. Two passes, each without a branch on the bytes: the
// blanks go, then the letters become capitals (character by character only when a lead byte
// makes a trail byte of a letter possible).
void makeKey(std::string& text) {
  char* const begin = text.data();
  const char* const end = begin + text.size();
  char* out = begin; // locals only in the loops: a char store may alias anything
  bool lead = false;
  for (const char* in = begin; in != end; ++in) {
    *out = *in;
    out += *in == ' ' ? 0 : 1;
    lead |= isLeadByte(static_cast<unsigned char>(*in));
  }
  text.resize(static_cast<size_t>(out - begin));
  const auto capital = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  if (!lead) {
    for (char& c : text) c = capital(c);
    return;
  }
  const std::string_view key = text;
  for (size_t pos = 0; pos < key.size(); pos += charLength(key, pos)) begin[pos] = capital(key[pos]);
}

// How many bytes of needle text holds from pos on. Keys are short and differ early: a loop beats
// memcmp.
size_t sameBytes(std::string_view text, size_t pos, std::string_view needle) {
  const size_t most = std::min(needle.size(), text.size() - pos);
  size_t same = 0;
  while (same < most && text[pos + same] == needle[same]) ++same;
  return same;
}

bool holdsAt(std::string_view text, size_t pos, std::string_view needle) {
  return sameBytes(text, pos, needle) == needle.size();
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  size_t size = text.size();
  while (size > 0 && text[size - 1] == ' ') --size;
  return text.substr(0, size);
}

// The character of the wide key that the character of a key at pos gives (perhaps none at all):
// its full-width form, the one of a kana joined with the sound mark after it, or itself.
// Returns how many bytes of the key it took.
size_t wideUnitAt(const WideForms& forms, std::string_view key, size_t pos, std::string_view& unit) {
  const size_t len = charLength(key, pos);
  const unsigned char c = byteAt(key, pos);
  const bool ascii = c >= 0x21 && c <= 0x7E, kana = c >= 0xA1 && c <= 0xDF;
  if (len == 2 || (!ascii && !kana)) {
    unit = key.substr(pos, len);
    return len;
  }
  if (kana && pos + 1 < key.size()) {
    const unsigned char mark = byteAt(key, pos + 1);
    const WideForm* joined = mark == kVoicedMark       ? &forms.voiced[c]
                             : mark == kSemiVoicedMark ? &forms.semiVoiced[c]
                                                       : nullptr;
    if (joined != nullptr && joined->size != 0) {
      unit = joined->view();
      return 2;
    }
  }
  unit = forms.single[c].view();
  return 1;
}

// The wide key: the key with its half-width characters in their full-width forms.
std::string wideKeyOf(const WideForms& forms, std::string_view key) {
  std::string wide;
  std::string_view unit;
  for (size_t pos = 0; pos < key.size(); wide += unit) pos += wideUnitAt(forms, key, pos, unit);
  return wide;
}

} // namespace

SearchPattern::SearchPattern(std::string_view searchText) : forms_(wideForms()), text_(searchText) {
  key_ = text_;
  makeKey(key_);
  wideKey_ = wideKeyOf(forms_, key_);
  if (!key_.empty()) starts_[byteAt(key_, 0)] |= kKeyStart;
  asciiKey_ = forms_.asciiApart &&
              std::all_of(key_.begin(), key_.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
  // Each whole character of the wide key comes from a character of a matching entry. A lead byte
  // alone at the end matches the start of any character with it and needs nothing. An entry
  // whose key holds the text's key meets these needs too: they serve both comparisons.
  for (size_t pos = 0; pos < wideKey_.size();) {
    const size_t len = charLength(wideKey_, pos);
    if (len == 1 && isLeadByte(byteAt(wideKey_, pos))) break;
    addWideNeed(std::string_view(wideKey_).substr(pos, len));
    pos += len;
  }
  // The bytes of the entry's key where its wide key may hold the wide key: where a character
  // begins whose wide form is the first one (or, when that is a lone lead byte, begins with it).
  if (wideKey_.empty()) return;
  const std::string_view head = std::string_view(wideKey_).substr(0, charLength(wideKey_, 0));
  const auto begins = [head](const WideForm& form) { return form.view().substr(0, head.size()) == head; };
  for (unsigned c = 0; c < 256; ++c) {
    if (static_cast<char>(c) == head[0] || begins(forms_.single[c]) || begins(forms_.voiced[c]) ||
        begins(forms_.semiVoiced[c]))
      starts_[c] |= kWideStart;
  }
}

// A character of the wide key is in the entry as the half-width character whose form it is (in
// either case), as itself, or as the kana and the sound mark it joins.
void SearchPattern::addWideNeed(std::string_view wide) {
  const auto add = [this](unsigned char a, unsigned char b) { needs_.emplace_back(a, b); };
  if (wide.size() == 1) {
    add(byteAt(wide, 0), byteAt(wide, 0));
  } else {
    for (unsigned b = 0; b < 256; ++b) {
      const unsigned c = b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b;
      if (forms_.single[c].view() == wide) add(static_cast<unsigned char>(b), static_cast<unsigned char>(b));
    }
    add(byteAt(wide, 0), byteAt(wide, 1));
    for (unsigned b = 0; b < 256; ++b) {
      if (forms_.voiced[b].view() == wide) add(static_cast<unsigned char>(b), kVoicedMark);
      if (forms_.semiVoiced[b].view() == wide) add(static_cast<unsigned char>(b), kSemiVoicedMark);
    }
  }
  needEnds_.push_back(needs_.size());
}

bool SearchPattern::mayMatch(std::string_view first, std::string_view second) {
  if (++stamp_ == 0) { // the stamps went round: forget them all
    seen_.fill(0);
    stamp_ = 1;
  }
  const std::uint32_t stamp = stamp_; // not read back after each store
  for (char c : first) seen_[static_cast<unsigned char>(c)] = stamp;
  for (char c : second) seen_[static_cast<unsigned char>(c)] = stamp;
  const auto met = [this](const std::pair<unsigned char, unsigned char>& bytes) {
    return seen(bytes.first) && seen(bytes.second);
  };
  size_t from = 0;
  for (size_t end : needEnds_) {
    const auto need = needs_.begin() + static_cast<std::ptrdiff_t>(from);
    if (std::none_of(need, need + static_cast<std::ptrdiff_t>(end - from), met)) return false;
    from = end;
  }
  return true;
}

// Both keys searched in one walk over the characters of the entry's key; the wide key is
// compared where it may begin, its characters made as they are compared.
bool SearchPattern::keysMatch() const {
  const std::string_view key = entryKey_;
  size_t before = key.size(); // where the character before pos begins (none yet)
  for (size_t pos = 0; pos < key.size(); before = pos, pos += charLength(key, pos)) {
    const unsigned char c = byteAt(key, pos);
    if (starts_[c] == 0) continue;
    if ((starts_[c] & kKeyStart) != 0) {
      const size_t same = sameBytes(key, pos, key_);
      if (same == key_.size()) return true;
      // Up to there the wide keys hold the same characters in their full-width forms; for an
      // ASCII text they differ there too unless a double-byte character begins there.
      if (asciiKey_ && (pos + same == key.size() || !isLeadByte(byteAt(key, pos + same)))) continue;
    }
    if ((starts_[c] & kWideStart) == 0) continue;
    // A sound mark that the half-width kana before it took is no character of the wide key.
    const unsigned char kana = before + 1 == pos ? byteAt(key, before) : 0;
    const bool joined = (c == kVoicedMark && forms_.voiced[kana].size != 0) ||
                        (c == kSemiVoicedMark && forms_.semiVoiced[kana].size != 0);
    if (!joined && wideMatchAt(key, pos)) return true;
  }
  return false;
}

bool SearchPattern::wideMatchAt(std::string_view key, size_t pos) const {
  std::string_view unit;
  for (size_t at = 0; at < wideKey_.size(); at += unit.size()) {
    if (pos >= key.size()) return false;
    pos += wideUnitAt(forms_, key, pos, unit);
    unit = unit.substr(0, wideKey_.size() - at); // the wide key may end inside a character
    if (!holdsAt(wideKey_, at, unit)) return false;
  }
  return true;
}

bool SearchPattern::matches(std::string_view first, std::string_view second) {
  if (key_.empty()) return true; // the empty text (a repeat before any search) is in every entry
  // Blanks are no part of a key and no byte that a match needs: the blanks that fill a field up
  // are not looked at.
  first = withoutTrailingBlanks(first);
  second = withoutTrailingBlanks(second);
  if (!mayMatch(first, second)) return false;
  entryKey_.assign(first).append(second); // the key is made of both parts as one text
  makeKey(entryKey_);
  return keysMatch();
}

bool SearchMatches(std::string_view entryText, std::string_view searchText) {
  return SearchPattern(searchText).matches(entryText);
}

} // namespace zelk::entrylist
