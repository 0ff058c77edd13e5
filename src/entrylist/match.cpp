// The list search's comparison: an entry matches a text whatever its blanks, the case of its
// ASCII letters and the width of its half-width characters.
#include "entrylist/entrylist.h"

#include "textutil/textutil.h"

namespace zelk::entrylist {

namespace {

// Full-width forms of ASCII 21h..7Eh, in order.
const std::string& wideAscii() {
  static const std::string table =
      sjis("！＂＃＄％＆＇（）＊＋，－．／０１２３４５６７８９：；＜＝＞？＠ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯ"
           "ＰＱＲＳＴＵＶＷＸＹＺ［＼］＾＿｀ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝～");
  return table;
}

// Full-width forms of the half-width katakana A1h..DFh, in order.
const std::string& wideKana() {
  static const std::string table =
      sjis("。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホ"
           "マミムメモヤユヨラリルレロワン゛゜");
  return table;
}

std::string wideAt(const std::string& table, size_t index) {
  if (2 * index + 2 > table.size()) return {};
  return table.substr(2 * index, 2);
}

// A voiced (or semi-voiced) sound mark after a half-width kana joins it into one full-width
// character: ｶﾞ is ガ, ﾊﾟ is パ, ｳﾞ is ヴ.
bool joinSoundMark(unsigned char base, unsigned char mark, std::string& wide) {
  static const std::string vu = sjis("ヴ");
  if (mark == 0xDE && base == 0xB3) {
    wide = vu;
    return true;
  }
  int step = 0;
  if (mark == 0xDE && ((base >= 0xB6 && base <= 0xC4) || (base >= 0xCA && base <= 0xCE))) step = 1;
  if (mark == 0xDF && base >= 0xCA && base <= 0xCE) step = 2;
  if (step == 0) return false;
  std::string w = wideAt(wideKana(), base - 0xA1u);
  if (w.size() != 2) return false;
  w[1] = static_cast<char>(static_cast<unsigned char>(w[1]) + step);
  wide = w;
  return true;
}

} // namespace

std::string SearchKey(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  for (char c : text)
    if (c != ' ') key += c; // a trail byte is never a blank
  return toUpperAscii(key);
}

std::string WideSearchKey(std::string_view text) {
  std::string key = SearchKey(text);
  std::string wide;
  wide.reserve(key.size() * 2);
  for (size_t pos = 0; pos < key.size();) {
    size_t len = charLength(key, pos);
    auto c = static_cast<unsigned char>(key[pos]);
    if (len == 1 && c >= 0x21 && c <= 0x7E) {
      wide += wideAt(wideAscii(), c - 0x21u);
    } else if (len == 1 && c >= 0xA1 && c <= 0xDF) {
      std::string joined;
      if (pos + 1 < key.size() && joinSoundMark(c, static_cast<unsigned char>(key[pos + 1]), joined)) {
        wide += joined;
        pos += 2;
        continue;
      }
      wide += wideAt(wideKana(), c - 0xA1u);
    } else {
      wide.append(key, pos, len);
    }
    pos += len;
  }
  return wide;
}

bool SearchMatches(std::string_view entryText, std::string_view searchText) {
  // The empty text (a repeat before any search) is in every entry.
  if (SearchKey(searchText).empty()) return true;
  if (findChar(SearchKey(entryText), SearchKey(searchText)) != std::string::npos) return true;
  return findChar(WideSearchKey(entryText), WideSearchKey(searchText)) != std::string::npos;
}

} // namespace zelk::entrylist
