// The ID table browser: the net's member IDs and handles as a list page, for picking a member,
// correcting a handle, finding a member and viewing a profile.
#include "members/members.h"

#include "logcut/records.h"
#include "platform/files.h"
#include "screen/listpage.h"
#include "screen/screen.h"
#include "startup/netdb.h"
#include "textutil/textutil.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace zelk {

using logcut::HandleRecord;

namespace {

const std::string& heading(IdBrowseMode mode) {
  static const std::string recipients = sjis("ﾊﾞｲﾅﾘﾒｰﾙの送信先を選択してください");
  static const std::string search = sjis("検索するIDを選択してください");
  static const std::string partner = sjis("ﾒｰﾙ送受信相手のIDを選択してください");
  switch (mode) {
  case IdBrowseMode::Recipients: return recipients;
  case IdBrowseMode::SearchId: return search;
  case IdBrowseMode::MailPartner: break;
  }
  return partner;
}

HandleRecord readHandle(platform::File& vid, long k) {
  std::string rec;
  if (!vid.isOpen() || k < 1 || vid.readRecord(k, rec) != 0) return HandleRecord();
  return HandleRecord::fromRecord(rec);
}

// The ID as the list shows it: 8 characters, the sysop's padded with blanks.
std::string listId(const Context& ctx, long k) {
  return fitField(logcut::memberId(ctx, k), 8);
}

// Slot (1..count) holding an ID, compared without ASCII case and as a substring; -1 if none.
int selectedSlot(const Context& ctx, const std::string& id) {
  int slot = -1;
  S_FIND2(ctx.selectedIds, id, 0, SelectedIdCount(ctx), 1, 0, slot);
  return slot;
}

bool hasMailLog(const Context& ctx, const std::string& id) {
  return logcut::isSafeLogName(id) && platform::fileExists(ctx.settings.MAIL_DIR + id + netdb::kMailLogExt);
}

// A field on row 2 after its prompt; nullopt when cancelled.
std::optional<std::string> askRow2(Screen& scr, const std::string& prompt, int column, int width,
                                   const std::string& initial) {
  S_COLOR(scr, 7, 0);
  PrintAt(scr, 1, 2, prompt);
  return AskField(scr, column, 2, width, initial);
}

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

} // namespace

int SelectedIdCount(const Context& ctx) {
  int n = 0;
  while (n < kMaxSelectedIds && n + 1 < static_cast<int>(ctx.selectedIds.size()) &&
         !ctx.selectedIds[n + 1].empty())
    ++n;
  return n;
}

std::string BrowseIds(Context& ctx, IdBrowseMode mode) {
  Screen& scr = ctx.screen;
  std::fill(ctx.selectedIds.begin(), ctx.selectedIds.end(), std::string());

  platform::File vid;
  if (int err = vid.open(ctx.settings.MAKE_DIR + netdb::kIdTableFile, platform::OpenMode::Random,
                         logcut::kHandleRecordLength);
      err != 0)
    ctx.lastError = err; // an unreadable table shows an empty page
  std::string findText;

  ListPage page(scr, ctx.cursors.idTable);
  page.titleName = ctx.net.name;
  page.shiftDoubleStep = true;
  page.shiftBigJumps = true;
  page.firstKeys.clear();
  page.lastKeys.clear();
  page.count = [&] { return vid.isOpen() ? static_cast<int>(vid.recordCount()) : 0; };
  page.header = [&] { PrintAt(scr, 1, 2, heading(mode)); };
  page.line = [&](int k) {
    std::string id = listId(ctx, k);
    std::string marker = selectedSlot(ctx, trimRight(id)) > 0 ? "*" : " ";
    if (mode == IdBrowseMode::MailPartner && hasMailLog(ctx, trimRight(id))) marker = "+";
    return std::string(4, ' ') + marker + id + "  " + readHandle(vid, k).bytes();
  };
  page.onKey = [&](const std::string& key, bool) -> ListAction {
    const int cursor = page.cursor;
    if (key == "\x1b" || key == "\b") return ListAction::leave();
    if (key == "\r") {
      ClearScreen(scr);
      return ListAction::leave(logcut::memberId(ctx, cursor));
    }
    if (key == " " && mode == IdBrowseMode::Recipients) {
      std::string id = listId(ctx, cursor);
      int count = SelectedIdCount(ctx);
      int slot = selectedSlot(ctx, trimRight(id));
      if (slot > 0) {
        for (int i = slot; i < count; ++i) ctx.selectedIds[i] = ctx.selectedIds[i + 1];
        ctx.selectedIds[count].clear();
        PrintAt(scr, 5, Screen::CursorRow, " ");
      } else if (count < kMaxSelectedIds) {
        ctx.selectedIds[count + 1] = id;
        PrintAt(scr, 5, Screen::CursorRow, "*");
      }
      return ListAction::stay();
    }
    if (key == "H") {
      auto text = askRow2(scr, sjis("ハンドル ＝") + std::string(68, ' '), 13, 18,
                          readHandle(vid, cursor).handle());
      if (text && vid.isOpen()) {
        // One record is rewritten in place: the main browser keeps this table open.
        ctx.lastError = 0;
        if (int err = vid.writeRecord(cursor, HandleRecord::fromHandle(*text).bytes()); err != 0) {
          ctx.lastError = err;
          PrintRows(scr, 2,
                    platform::fileFailureText(sjis("ハンドルを書き込めません"),
                                              ctx.settings.MAKE_DIR + netdb::kIdTableFile, err));
          Beep(scr);
          WaitAnyKey(scr);
        }
      }
      return ListAction::redraw();
    }
    if (key == "F") {
      auto text = askRow2(scr, sjis("探すハンドル ＝") + std::string(64, ' '), 17, 18, findText);
      if (text && !text->empty()) {
        findText = *text;
        const int count = page.records();
        for (int k = cursor + 1; k <= count; ++k) {
          if (containsChar(readHandle(vid, k).handle(), findText)) {
            page.cursor = k;
            break;
          }
        }
      }
      return ListAction::redraw();
    }
    if (key == "J") {
      auto text = askRow2(scr, sjis("ＩＤ番号 ＝") + std::string(68, ' '), 13, 8, "");
      std::string digits = text ? trim(*text) : std::string();
      long n = 0;
      if (allDigits(digits) && digits.size() <= 8 && parseNumber(digits, n) && n < page.records())
        page.cursor = static_cast<int>(n) + 1;
      return ListAction::redraw();
    }
    if (key == "P") {
      std::string id = logcut::memberId(ctx, cursor);
      std::string path = ctx.settings.PROF_DIR + id + netdb::kProfileExt;
      if (logcut::isSafeLogName(id) && ProbeFile(ctx, path) == 0) {
        ClearScreen(scr);
        RunPager(scr, ctx.settings.PAGER, path);
        return ListAction::redraw();
      }
      return ListAction::stay();
    }
    return ListAction::stay();
  };
  return page.run();
}

} // namespace zelk
