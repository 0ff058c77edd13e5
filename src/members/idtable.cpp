// The ID table browser: the net's member IDs and handles as a list page, for picking a member,
// correcting a handle, finding a member and viewing a profile.
#include "members/members.h"

#include "netdb/records.h"
#include "platform/files.h"
#include "screen/listpage.h"
#include "screen/screen.h"
#include "netdb/netdb.h"
#include "textutil/textutil.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace zelk {

using netdb::HandleRecord;

namespace {

// The strings are function-local statics, so each is converted once and the returned reference
// stays valid. MailPartner breaks out of the switch to the final return, which also gives a value
// outside the enum a heading.
const std::string& heading(IdBrowseMode mode) {
  static const std::string recipients = sjis("ﾊﾞｲﾅﾘﾒｰﾙの送信先を選択してください");
  static const std::string search = sjis("検索するIDを選択してください");
  static const std::string partner = sjis("ﾒｰﾙ送受信相手のIDを選択してください");
  switch (mode) {
  case IdBrowseMode::Recipients:
    return recipients;
  case IdBrowseMode::SearchId:
    return search;
  case IdBrowseMode::MailPartner:
    break;
  }
  return partner;
}

// Records count from 1. A closed table, a number below 1 or a failed read all give a default
// record, so the list line, the find and the handle prompt need no error path of their own.
HandleRecord readHandle(platform::File& vid, long k) {
  std::string rec;
  if (!vid.isOpen() || k < 1 || vid.readRecord(k, rec) != 0) return HandleRecord();
  return HandleRecord::fromRecord(rec);
}

// The ID as the list shows it: 8 characters, the sysop's padded with blanks.
std::string listId(const Context& ctx, long k) { return fitField(netdb::memberId(ctx.memberIds(), k), 8); }

// Slot (1..count) holding an ID, compared without ASCII case and as a substring; -1 if none.
int selectedSlot(const Context& ctx, const std::string& id) {
  int slot = -1;
  S_FIND2(ctx.selectedIds, id, 0, SelectedIdCount(ctx), 1, 0, slot);
  return slot;
}

// The name test comes first, so an ID it rejects never becomes part of a path and simply counts as
// having no log.
bool hasMailLog(const Context& ctx, const std::string& id) {
  return netdb::isSafeLogName(id) && platform::fileExists(ctx.settings.MAIL_DIR + id + netdb::kMailLogExt);
}

// A field on row 2 after its prompt; nullopt when cancelled.
std::optional<std::string> askRow2(Screen& scr, const std::string& prompt, int column, int width,
                                   const std::string& initial) {
  // Callers pad the prompt with blanks to wipe the heading on row 2: 11 Shift-JIS bytes plus 68
  // blanks make 79 columns, and the field then starts at column 13, one blank after the prompt.
  S_COLOR(scr, 7, 0);
  PrintAt(scr, 1, 2, prompt);
  return AskField(scr, column, 2, width, initial);
}

bool allDigits(std::string_view text) {
  // Without this test an empty text would pass, as the loop would find nothing to reject.
  if (text.empty()) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

} // namespace

// Slot 0 is unused and counting stops at the first empty slot, so a gap would hide the IDs behind
// it: slots 1, 2 and 4 filled gives 2. The size test keeps the look-ahead inside the vector.
int SelectedIdCount(const Context& ctx) {
  int n = 0;
  while (n < kMaxSelectedIds && n + 1 < static_cast<int>(ctx.selectedIds.size()) &&
         !ctx.selectedIds[n + 1].empty())
    ++n;
  return n;
}

namespace {

// The ID table's records as list lines; the member commands on the cursor record.
class IdList : public ListSource {
public:
  IdList(Context& ctx, IdBrowseMode mode, platform::File& vid) : ctx_(ctx), mode_(mode), vid_(vid) {
    options.titleName = ctx.net.name;
    options.shiftDoubleStep = true;
    options.shiftBigJumps = true;
    options.firstKeys.clear();
    options.lastKeys.clear();
  }

  int count() override { return vid_.isOpen() ? static_cast<int>(vid_.recordCount()) : 0; }
  std::string line(int k) override {
    // Four blanks put the marker in column 5, where toggleSelected prints it too; the ID fills
    // columns 6 to 13 and the handle starts at column 16.
    std::string id = listId(ctx_, k);
    std::string marker = selectedSlot(ctx_, trimRight(id)) > 0 ? "*" : " ";
    if (mode_ == IdBrowseMode::MailPartner && hasMailLog(ctx_, trimRight(id))) marker = "+";
    return std::string(4, ' ') + marker + id + "  " + readHandle(vid_, k).bytes();
  }
  // The find: the handle, exactly as stored, contains the text.
  bool matches(int k, std::string_view text) override {
    return containsChar(readHandle(vid_, k).handle(), text);
  }
  void header() override { PrintAt(ctx_.screen, 1, 2, heading(mode_)); }
  std::string keyHint() override {
    return mode_ == IdBrowseMode::Recipients
               ? sjis(" RETURN 決定  SPACE 選択  F 検索  J ID番号  H ﾊﾝﾄﾞﾙ修正  P ﾌﾟﾛﾌｨｰﾙ  ESC 戻る")
               : sjis(" RETURN 決定  F 検索  J ID番号  H ﾊﾝﾄﾞﾙ修正  P ﾌﾟﾛﾌｨｰﾙ  ESC 戻る");
  }
  ListAction onKey(ListPage& page, const std::string& key, bool) override;

private:
  void toggleSelected(int cursor);

  Context& ctx_;
  IdBrowseMode mode_;
  // Owned by BrowseIds, which must keep the file alive for as long as the list runs.
  platform::File& vid_;
  std::string findText_;
};

void IdList::toggleSelected(int cursor) {
  Screen& scr = ctx_.screen;
  std::string id = listId(ctx_, cursor);
  int count = SelectedIdCount(ctx_);
  int slot = selectedSlot(ctx_, trimRight(id));
  if (slot > 0) {
    // Closing the gap keeps SelectedIdCount right: with 4 IDs and slot 2 removed, 3 and 4 move
    // down and slot 4 is cleared. When all slots are taken, a new ID is ignored.
    for (int i = slot; i < count; ++i) ctx_.selectedIds[i] = ctx_.selectedIds[i + 1];
    ctx_.selectedIds[count].clear();
    PrintAt(scr, 5, Screen::CursorRow, " ");
  } else if (count < kMaxSelectedIds) {
    ctx_.selectedIds[count + 1] = id;
    PrintAt(scr, 5, Screen::CursorRow, "*");
  }
}

ListAction IdList::onKey(ListPage& page, const std::string& key, bool) {
  Screen& scr = ctx_.screen;
  const int cursor = page.cursor;
  if (key == keys::Esc || key == keys::Backspace) return ListAction::leave();
  if (key == "\r") {
    ClearScreen(scr);
    // Returns the unpadded ID, unlike the 8-character form kept in the selection slots.
    return ListAction::leave(netdb::memberId(ctx_.memberIds(), cursor));
  }
  if (key == " " && mode_ == IdBrowseMode::Recipients) {
    toggleSelected(cursor);
    return ListAction::stay();
  }
  if (key == "H") {
    auto text =
        askRow2(scr, sjis("ハンドル ＝") + std::string(68, ' '), 13, 18, readHandle(vid_, cursor).handle());
    // Cancelling writes nothing, but an empty entry is still a value and is written as the handle.
    if (text && vid_.isOpen()) {
      // One record is rewritten in place: the main browser keeps this table open.
      ctx_.lastError = 0;
      if (int err = vid_.writeRecord(cursor, HandleRecord::fromHandle(*text).bytes()); err != 0) {
        ctx_.lastError = err;
        ShowFailure(scr, platform::fileFailureText(sjis("ハンドルを書き込めません"),
                                                   ctx_.settings.MAKE_DIR + netdb::kIdTableFile, err));
      }
    }
    // Needed after a cancel as well, because the prompt has overwritten the heading on row 2.
    return ListAction::redraw();
  }
  if (key == "F") {
    auto text = askRow2(scr, sjis("探すハンドル ＝") + std::string(64, ' '), 17, 18, findText_);
    // An empty entry keeps the previous text, which the next F offers again.
    if (text && !text->empty()) {
      findText_ = *text;
      page.find(findText_, 1); // nothing found: the cursor stays
    }
    return ListAction::redraw();
  }
  if (key == "J") {
    auto text = askRow2(scr, sjis("ＩＤ番号 ＝") + std::string(68, ' '), 13, 8, "");
    std::string digits = text ? trim(*text) : std::string();
    long n = 0;
    // ID numbers count from 0 and records from 1: with 500 records, 0 goes to record 1, 499 to
    // record 500, and 500 is ignored. Eight digits at most keep the value within an int.
    if (allDigits(digits) && digits.size() <= 8 && parseNumber(digits, n) && n < page.records())
      page.cursor = static_cast<int>(n) + 1;
    return ListAction::redraw();
  }
  if (key == "P") {
    std::string id = netdb::memberId(ctx_.memberIds(), cursor);
    std::string path = ctx_.settings.PROF_DIR + id + netdb::kProfileExt;
    if (netdb::isSafeLogName(id) && ProbeFile(ctx_, path) == 0) {
      ClearScreen(scr);
      RunPager(scr, ctx_.settings.PAGER, path);
      return ListAction::redraw();
    }
  }
  return ListAction::stay();
}

} // namespace

std::string BrowseIds(Context& ctx, IdBrowseMode mode) {
  // Marks from an earlier run must not show up or be returned in this one.
  std::fill(ctx.selectedIds.begin(), ctx.selectedIds.end(), std::string());

  platform::File vid;
  if (int err = vid.open(ctx.settings.MAKE_DIR + netdb::kIdTableFile, platform::OpenMode::Random,
                         netdb::kHandleRecordLength);
      err != 0)
    ctx.lastError = err; // an unreadable table shows an empty page
  IdList ids(ctx, mode, vid);
  return ListPage(ctx.screen, ctx.cursors.idTable, ids).run();
}

} // namespace zelk
