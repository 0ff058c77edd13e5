// The upload-file chooser (a grid of the upload directory) and the duplicate checks.
#include "pads/pads.h"

#include "members/boardlist.h"
#include "screen/screen.h"
#include "netdb/netdb.h"
#include "textutil/textutil.h"

#include <cstdint>

namespace zelk::pads {

namespace {

// Lets the user pick a file from a four-column grid of the upload directory, and looks for a file
// name in the upload pad and the board lists. The grid keeps no list in memory: drawListing prints
// the cells, and ChooseUploadFile reads the screen back to decide where the cursor may go and what
// was chosen. The cell layout made by cellText is therefore a contract with these reads.
// CheckDuplicates prints its hits and reports whether there were any, and GoOnDespiteDuplicates
// puts the question only after a hit.
constexpr int kCellWidth = 18;
constexpr int kLastGridRow = 25; // the cursor never goes below it, whatever the screen height

// A name goes into pad lines and paths as data only: it must be a plain 8.3 name without
// blanks (S_FDEV would drop them), separators, drive colons or control bytes.
bool listableFile(const std::string& name, std::string& base, std::string& ext) {
  if (!netdb::isSafeLogName(name) || name.find(' ') != std::string::npos) return false;
  size_t dot = name.find('.');
  if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
  base = name.substr(0, dot);
  ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  return !base.empty() && base.size() <= 8 && ext.size() <= 3;
}

std::string cellText(const platform::DirEntry& e, bool& shown) {
  std::string base, ext;
  shown = true;
  if (e.isDirectory) {
    if (netdb::isSafeLogName(e.name)) return fitField(fitField(e.name, 8) + " <DIR>", kCellWidth);
  } else if (listableFile(e.name, base, ext)) {
    return fitField(fitField(base, 8) + "." + fitField(ext, 3), kCellWidth);
  }
  shown = false;
  return {};
}

// Steps 1 to 3: the listing with the free space, then the directory on row 1.
void drawListing(Context& ctx, const std::string& dir) {
  Screen& scr = ctx.screen;
  ClearScreen(scr);
  S_COLOR(scr, 7, 0);
  Locate(scr, 1, 1, false);
  std::vector<platform::DirEntry> entries;
  // No match is an empty listing; a directory that cannot be listed says why below.
  const int listErr = platform::findFiles(dir + "*.*", entries);
  // The grid and its summary leave the last row to the key hint.
  const int lastRow = std::min(kLastGridRow, scr.ScreenRows - 2);
  const size_t capacity = static_cast<size_t>(lastRow - 1) * 4;
  std::vector<std::string> cells;
  size_t files = 0, hidden = 0;
  for (const auto& e : entries) {
    bool shown = false;
    std::string cell = cellText(e, shown);
    if (!shown || cells.size() >= capacity) {
      ++hidden;
      continue;
    }
    if (!e.isDirectory) ++files;
    cells.push_back(std::move(cell));
  }
  for (size_t i = 0; i < cells.size(); ++i)
    PrintAt(scr, 1 + static_cast<int>(i % 4) * kCellWidth, 2 + static_cast<int>(i / 4), cells[i]);
  std::int64_t freeBytes = 0;
  (void)platform::freeSpace(dir.empty() ? std::string(".") : dir, freeBytes); // unknown: shown as 0
  // Starts with a blank and holds no ".", so that the grid's moves never step onto it.
  std::string summary = " " + numberText(static_cast<long>(files)) + sjis(" 個のファイル  ") +
                        numberText(static_cast<long>(freeBytes)) + sjis(" バイト空き");
  if (hidden > 0)
    summary += sjis("  (表示しない名前 ") + numberText(static_cast<long>(hidden)) + sjis(" 個)");

  int rows = static_cast<int>((cells.size() + 3) / 4);
  PrintAt(scr, 1, 2 + std::max(rows, 1), summary);
  // Below the summary, which the grid's moves must never step onto.
  if (listErr != 0 && listErr != platform::kFileNotFound)
    PrintAt(scr, 1, 3 + std::max(rows, 1), platform::fileFailureText(sjis("一覧を読めません"), dir, listErr));
  PrintAt(scr, 1, 1, std::string(79, ' '));
  PrintAt(scr, 1, 1, dir);
  ShowKeyHint(scr, sjis(" ↑↓←→ 移動   RETURN 選択   X UP_PAD 編集   ESC 中止"));
}

void paintCell(Screen& scr, int column, int row, bool on) {
  S_ATRI(scr, column, row, column + kCellWidth - 1, row, 7, on ? 5 : 1);
}

// Column is the left edge of a cell. Listed names contain no blanks, so a blank there means that
// no entry begins in that place.
bool isBlank(Screen& scr, int column, int row) { return S_CGET(scr, column, row, 1) == " "; }
bool hasDot(Screen& scr, int column, int row) { return S_CGET(scr, column + 8, row, 1) == "."; }

// Returns true in every case, so that a caller can print the hit and set its flag in one
// statement.
bool printedHit(Screen& scr, std::string_view message) {
  PrintLine(scr, message);
  Beep(scr);
  return true;
}

} // namespace

std::string ChooseUploadFile(Context& ctx) {
  Screen& scr = ctx.screen;
  const std::string dir = S_EN(ctx.settings.UP_DIR, 2);
  drawListing(ctx, dir);
  int column = 1, row = 2;
  paintCell(scr, column, row, true);
  for (;;) {
    std::string key = InKey(scr);
    if (key.empty()) continue;
    if (key.size() == 1) key = toUpperAscii(key);
    int newColumn = column, newRow = row;
    if (key == keys::Up) {
      if (row > 2 && (!isBlank(scr, column, row - 1) || hasDot(scr, column, row - 1))) newRow = row - 1;
    } else if (key == keys::Down) {
      if (row < kLastGridRow && row < scr.ScreenRows &&
          (hasDot(scr, column, row + 1) || (!isBlank(scr, column, row + 1) && !isBlank(scr, 1, row + 1))))
        newRow = row + 1;
    } else if (key == keys::Left) {
      int c = column - kCellWidth;
      if (column > kCellWidth && (!isBlank(scr, c, row) || hasDot(scr, c, row))) newColumn = c;
    } else if (key == keys::Right) {
      int c = column + kCellWidth;
      if (column < 55 && (!isBlank(scr, c, row) || hasDot(scr, c, row))) newColumn = c;
    } else if (key == "X") {
      RunEditor(scr, ctx.settings.EDITOR, members::UploadPadPathFor(ctx));
      drawListing(ctx, dir);
      paintCell(scr, column, row, true);
    } else if (key == "\r") {
      // A directory is not a file to upload.
      if (S_CGET(scr, column + 9, row, 5) == "<DIR>") continue;
      return S_CGET(scr, column, row, 12);
    } else if (key == keys::Esc) {
      return {};
    }
    if (newColumn != column || newRow != row) {
      paintCell(scr, column, row, false);
      column = newColumn;
      row = newRow;
      paintCell(scr, column, row, true);
    }
  }
}

bool CheckDuplicates(Context& ctx, std::string_view fileName) {
  Screen& scr = ctx.screen;
  bool duplicate = false;
  const std::string wanted = toUpperAscii(RemoveChar(fileName, " "));
  if (wanted.empty()) return false;

  const std::string pad = members::UploadPadPathFor(ctx);
  if (ctx.settings.UPPADCHECK == 1 && ProbeFile(ctx, pad) == 0) {
    ClearScreen(scr);
    Locate(scr, 3, 1, false);
    PrintLine(scr, sjis("UPpad 内に同名ﾌｧｲﾙがあるかどうかをﾁｪｯｸします"));
    PrintLine(scr, "");
    std::vector<std::string> lines;
    if (int err = platform::readTextLines(pad, lines); err != 0) ctx.lastError = err;
    for (const std::string& line : lines) {
      if (findChar(toUpperAscii(line), wanted) == std::string::npos) continue;
      duplicate = printedHit(scr, sjis("《そのﾌｧｲﾙは既にUPpad に登録されています》"));
      PrintLine(scr, line);
    }
  }

  if (ctx.settings.UPCHECK != 0) {
    ClearScreen(scr);
    Locate(scr, 3, 1, false);
    std::string boards;
    if (int err = platform::readWholeFile(ctx.settings.MAKE_DIR + netdb::kFileBoardsFile, boards); err != 0)
      ctx.lastError = err;
    PrintLine(scr, sjis("同名ﾌｧｲﾙがｱｯﾌﾟﾛｰﾄﾞされているかどうかのﾁｪｯｸを行います"));
    PrintLine(scr, "");
    // Record counts are rounded: a last record of at least half the length counts.
    auto records = [](const std::string& bytes, size_t length) {
      std::vector<std::string> out;
      for (size_t at = 0; at < bytes.size() && bytes.size() - at >= (length + 1) / 2; at += length)
        out.push_back(fitField(bytes.substr(at, length), length));
      return out;
    };
    for (const std::string& rec : records(boards, netdb::kBoardRecordLength)) {
      netdb::BoardRecord board = netdb::BoardRecord::fromRecord(rec);
      if (!board.isBoardLine()) continue;
      const std::string listPath = members::boardListPath(ctx, board);
      members::BoardListReader list;
      if (int err = list.open(listPath); err != 0) {
        if (err != platform::kFileNotFound) ctx.lastError = err;
        continue;
      }
      for (std::string_view entry; list.next(entry);) {
        netdb::FileLine line = netdb::FileLine::fromRecord(entry);
        if (toUpperAscii(RemoveChar(line.fileName(), " ")) != wanted) continue;
        // The notice once, and not at all after a hit in the pad.
        if (!duplicate) PrintLine(scr, sjis("《同名ﾌｧｲﾙが存在します》"));
        Beep(scr);
        duplicate = true;
        PrintLine(scr, board.bytes());
        PrintLine(scr, line.bytes());
      }
    }
  }
  return duplicate;
}

bool GoOnDespiteDuplicates(Context& ctx, std::string_view fileName) {
  Screen& scr = ctx.screen;
  // Without a hit there is no question, and the screen is left as the check drew it.
  if (!CheckDuplicates(ctx, fileName)) return true;
  PrintLine(scr, "");
  Print(scr, sjis("同名ﾌｧｲﾙがすでにｱｯﾌﾟﾛｰﾄﾞされていますがPadを作成しますか？(y/n)"));
  const bool yes = AskYes(scr);
  ClearScreen(scr);
  return yes;
}

} // namespace zelk::pads
