// The searches: a text within the shown board list, and a text over the board list files of
// one board or a whole group of boards into the search result list.
#include "filelist/filelist.h"

#include "members/boardlist.h"
#include "members/members.h"
#include "screen/screen.h"
#include "startup/netdb.h"
#include "textutil/textutil.h"

#include <array>

namespace zelk::filelist {

using logcut::BoardRecord;
using logcut::CandidateRecord;
using logcut::FileLine;

namespace {

// Full-width forms of ASCII 21h..7Eh, in order.
const std::string& wideAscii() {
  static const std::string table = sjis(
      "！＂＃＄％＆＇（）＊＋，－．／０１２３４５６７８９：；＜＝＞？＠ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯ"
      "ＰＱＲＳＴＵＶＷＸＹＺ［＼］＾＿｀ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ｛｜｝～");
  return table;
}

// Full-width forms of the half-width katakana A1h..DFh, in order.
const std::string& wideKana() {
  static const std::string table = sjis(
      "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホ"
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

const std::string kNotFoundPadding(60, ' ');

// Row 2's search prompt with the last search text to edit; true with a text to search.
bool askSearchText(Context& ctx, bool clearRow) {
  Screen& scr = ctx.screen;
  SearchTexts& texts = ctx.searchTexts;
  S_COLOR(scr, 7, 0);
  Locate(scr, 2, 1, false);
  Print(scr, sjis("文字列 ＝") + (clearRow ? std::string(70, ' ') : std::string()));
  std::string text =
      AskField(scr, 11, 2, 40, texts.last, static_cast<int>(texts.last.size()) + 1).value_or("");
  if (text.empty()) return false;
  texts.current = text;
  return true;
}

// The part of an entry the global search looks at: the base name and columns 18-80 (the "."
// and the extension are left out).
std::string globalSearchText(const FileLine& line) {
  return line.baseName() + line.bytes().substr(17);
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
  if (findChar(SearchKey(entryText), SearchKey(searchText)) != std::string::npos) return true;
  return findChar(WideSearchKey(entryText), WideSearchKey(searchText)) != std::string::npos;
}

void FindInList(Context& ctx, entrylist::ListState& ls, int direction, int repeat) {
  Screen& scr = ctx.screen;
  SearchTexts& texts = ctx.searchTexts;
  if (repeat == 0 && !askSearchText(ctx, true)) return;
  texts.last = texts.current;
  S_COLOR(scr, 7, 0);
  Locate(scr, 2, 1, false);
  Print(scr, std::string(79, ' '));
  const int step = direction < 0 ? -1 : 1;
  const int stop = step > 0 ? ls.count + 1 : 0;
  for (int l = ls.cursor + step; l != stop && l >= 1 && l <= ls.count; l += step) {
    Locate(scr, 2, 65, false);
    Print(scr, "Record :" + numberText(l));
    if (SearchMatches(ReadEntry(ls, l).bytes().substr(4), texts.current)) {
      ls.cursor = l;
      return;
    }
  }
  PrintAt(scr, 1, 2, sjis("見つかりません.....") + kNotFoundPadding);
  WaitAnyKey(scr);
  ReadEntry(ls, ls.cursor);
}

void GlobalSearch(Context& ctx, platform::File& fileBoards, int mode) {
  Screen& scr = ctx.screen;
  SearchTexts& texts = ctx.searchTexts;
  S_COLOR(scr, 7, 0);
  Locate(scr, 2, 1, false);
  Print(scr, std::string(79, ' '));
  Locate(scr, 2, 1, false);
  const BoardRecord start = members::ReadBoard(fileBoards, ctx.cursors.boardList);
  if (!start.isBoardLine() && !start.isGroupLine()) {
    Print(scr, sjis("その場所では、ｸﾞﾛｰﾊﾞﾙｻｰﾁを行えません。"));
    WaitAnyKey(scr);
    return;
  }
  if (mode == 1) {
    std::string id = BrowseIds(ctx, IdBrowseMode::SearchId);
    if (id.empty()) return;
    texts.current = id;
  } else if (!askSearchText(ctx, false)) {
    return;
  }

  // A group line searches its boards down to the first line that ends before its "(".
  const bool group = start.isGroupLine();
  size_t column = 0;
  if (group) {
    column = static_cast<size_t>(start.groupColumn());
  } else {
    size_t bracket = findChar(start.bytes(), "[");
    column = bracket == std::string::npos ? 0 : bracket + 1;
  }
  const long first = ctx.cursors.boardList;
  const long last = group ? fileBoards.recordCount() : first;

  ClearScreen(scr);
  const std::string resultPath = ctx.settings.MAKE_DIR + netdb::kSearchResultList;
  platform::File result;
  if (int err = result.open(resultPath, platform::OpenMode::Output); err != 0) {
    ctx.lastError = err;
    PrintLine(scr, platform::fileFailureText(sjis("検索結果のファイルを作れません"), resultPath, err));
    WaitAnyKey(scr);
    return;
  }
  long hits = 0;
  PrintLine(scr, "");
  for (long r = first; r <= last; ++r) {
    const BoardRecord board = members::ReadBoard(fileBoards, r);
    if (trimRight(board.bytes()).size() < column) break;
    if (!board.isBoardLine()) continue;
    long number = 0;
    if (!parseNumber(board.numberText(), number) || number < 0 || number > logcut::kMaxBoardNumber)
      continue;
    const std::string listPath =
        netdb::BoardFilePath(ctx.settings.MAKE_DIR, ctx.net.header, numberText(number), netdb::kBoardListExt);
    if (!platform::fileExists(listPath)) continue;
    platform::File list;
    if (list.open(listPath, platform::OpenMode::Random, logcut::kFileLineLength) != 0) continue;
    PrintLine(scr, listPath);
    const long count = list.recordCount();
    for (long k = 1; k <= count; ++k) {
      std::string rec;
      if (list.readRecord(k, rec) != 0) break;
      FileLine line = FileLine::fromRecord(rec);
      if (!SearchMatches(globalSearchText(line), texts.current)) continue;
      if (int err = result.write(CandidateRecord{board, line}.bytes()); err != 0) {
        ctx.lastError = err;
        continue;
      }
      ++hits;
      PrintLine(scr, line.bytes());
    }
  }
  texts.last = texts.current;
  if (int err = result.close(); err != 0) ctx.lastError = err;
  if (hits > 0) {
    ClearScreen(scr);
    FileListBrowser(ctx);
  } else if (int err = platform::deleteFiles(resultPath); err != 0) {
    ctx.lastError = err; // an empty result left behind shows as an empty list next time
  }
}

} // namespace zelk::filelist
