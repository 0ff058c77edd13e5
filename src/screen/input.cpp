// The one-line input field: a Shift-JIS text edited in place, in insert or overwrite mode,
// the cursor stepping over whole characters by a parallel map of character widths.
#include "screen/screen.h"

#include "platform/keydecode.h"
#include "platform/sjis.h"
#include "textutil/textutil.h"

#include <algorithm>

namespace zelk {

namespace {

bool isPrintableSingle(const std::string& key) {
  if (key.size() != 1) return false;
  auto k = static_cast<unsigned char>(key[0]);
  return (k >= 32 && k <= 126) || (k >= 160 && k <= 223);
}

// Only the first byte is tested. Special keys are two bytes long as well, but their leading NUL
// keeps them out of the text.
bool isDoubleByte(const std::string& key) {
  return key.size() == 2 && isLeadByte(static_cast<unsigned char>(key[0]));
}

// The field's working state. Positions are 1-based bytes; `map` holds "0" for each
// single-byte character and "11" for each double-byte one, parallel to `text`.
struct Field {
  Screen& scr;
  int column, row, limit, colour;
  // Refers to the caller's variable, so a mode switched with Ins outlives the field.
  int& insert;
  std::string text, map;
  int cursor = 1;

  int length() const { return static_cast<int>(text.size()); }
  int widthAt(int p) const {
    return (p >= 1 && p <= static_cast<int>(map.size()) && map[static_cast<size_t>(p - 1)] == '1') ? 1 : 0;
  }
  void erase(int p, int n) {
    text.erase(static_cast<size_t>(p - 1), static_cast<size_t>(n));
    map.erase(static_cast<size_t>(p - 1), static_cast<size_t>(n));
  }
  void replace(int p, const std::string& bytes, const char* widths) {
    text.replace(static_cast<size_t>(p - 1), bytes.size(), bytes);
    map.replace(static_cast<size_t>(p - 1), bytes.size(), widths);
  }

  // Prints from the screen cursor, so home() comes first. The blanks wipe what a shortened text
  // leaves behind: typing shortens it by at most one byte, deleting by at most two.
  void redraw(int trailingBlanks) {
    Print(scr, text);
    scr.con.setColourCode(7);
    Print(scr, std::string(static_cast<size_t>(trailingBlanks), ' '));
    scr.con.setColourCode(colour);
  }
  void home() { Locate(scr, row, column, false); }

  void typeSingle(const std::string& c) {
    home();
    if (insert != 0) {
      if (length() >= limit) return Beep(scr);
      text.insert(static_cast<size_t>(cursor - 1), c);
      map.insert(static_cast<size_t>(cursor - 1), "0");
    } else {
      if (cursor > limit) return Beep(scr);
      if (cursor > length()) {
        text += c;
        map += '0';
      } else {
        // On a double-byte character the whole character gives way to the one byte.
        if (widthAt(cursor) == 1) erase(cursor, 1);
        // Over a double-byte character, map "110" with the cursor at 1 becomes "10" by the erase
        // and "00" here, so no half character remains.
        replace(cursor, c, "0");
      }
    }
    cursor += 1;
    redraw(1);
  }

  // Needs room for two bytes. With limit 10, insert mode refuses at length 9 and overwrite mode
  // refuses at cursor 10.
  void typeDouble(const std::string& d) {
    home();
    if (insert != 0) {
      if (length() >= limit - 1) return Beep(scr);
      text.insert(static_cast<size_t>(cursor - 1), d);
      map.insert(static_cast<size_t>(cursor - 1), "11");
    } else {
      if (cursor >= limit) return Beep(scr);
      if (cursor > length()) {
        text += d;
        map += "11";
      } else if (cursor == length()) {
        // The cursor is on a last, single-byte character. The added blank gives the replacement
        // its second byte; the limit check above has already made sure it fits.
        text += ' ';
        map += '0';
        replace(cursor, d, "11");
      } else {
        // A single byte followed by a double-byte character: both give way.
        if (widthAt(cursor) == 0 && widthAt(cursor + 1) == 1) erase(cursor, 1);
        replace(cursor, d, "11");
      }
    }
    cursor += 2;
    redraw(1);
  }

  // Needs cursor > 1. Both bytes of a double-byte character are marked in the map, so looking at
  // the byte just before the cursor is enough to find the length.
  void deleteBefore() {
    int n = widthAt(cursor - 1) + 1;
    cursor -= n;
    erase(cursor, n);
    home();
    redraw(2);
  }

  void deleteAt() {
    int n = widthAt(cursor) + 1;
    erase(cursor, n);
    home();
    redraw(2);
  }

  // A character Shift-JIS lacks is not taken: a beep and a short message on the status row,
  // which the next key takes away again.
  std::string statusBefore;
  void refuse(std::string_view utf8Char) {
    Beep(scr);
    restoreStatus();
    statusBefore = S_CGET(scr, 1, scr.StatusRow, kRefusalWidth);
    std::string message = sjis(" シフトJISにない文字は入力できません: ") + platform::codePointName(utf8Char);
    message.resize(kRefusalWidth, ' ');
    printStatus(message);
  }
  void restoreStatus() {
    if (statusBefore.empty()) return;
    printStatus(statusBefore);
    statusBefore.clear();
  }
  // The status row is white; the field keeps its own colour.
  void printStatus(std::string_view text) {
    scr.con.setColourCode(7);
    PrintAt(scr, 1, scr.StatusRow, text);
    scr.con.setColourCode(colour);
  }
  static constexpr size_t kRefusalWidth = 48;

  // Neither step checks the ends of the text; callers do that first.
  void left() { cursor -= widthAt(cursor - 1) + 1; }
  void right() { cursor += widthAt(cursor) + 1; }
};

} // namespace

std::string S_INPUT4(Screen& scr, int column, int row, int limit, const std::string& initial, int& insert,
                     int colour, std::string& pendingKey, int startPosition, int& cancelled, bool clock) {
  cancelled = 0;
  scr.con.setCursor(row, column);
  scr.con.setColourCode(colour);
  PrintLine(scr, initial);

  Field f{scr, column, row, limit, colour, insert, initial, {}, 1, {}};
  // Character boundaries, so that the cursor never starts on the second byte of a character.
  std::vector<int> starts;
  int pos = 1;
  for (std::string_view ch : splitChars(initial)) {
    starts.push_back(pos);
    f.map += ch.size() == 2 ? "11" : "0";
    pos += static_cast<int>(ch.size());
  }
  starts.push_back(pos);
  if (startPosition == 0) {
    f.cursor = f.length() + 1;
  } else {
    auto it = std::upper_bound(starts.begin(), starts.end(), startPosition);
    f.cursor = it == starts.begin() ? 1 : *(it - 1);
  }

  // A key the caller already read: only typing, deleting and Left are taken from it.
  const std::string early = pendingKey;
  if (isPrintableSingle(early)) {
    f.typeSingle(early);
  } else if (isDoubleByte(early)) {
    f.typeDouble(early);
  } else if (early == keys::Backspace && f.cursor > 1) {
    f.deleteBefore();
  } else if (early == keys::Del && f.cursor <= f.length()) {
    f.deleteAt();
  } else if (early == keys::Left && f.cursor > 1) {
    f.left();
  }

  auto toFieldCursor = [&] {
    const int offset = column + f.cursor - 2;
    Locate(scr, row + offset / 80, offset % 80 + 1, true);
  };
  for (;;) {
    if (clock) {
      ShowClock(scr);
      scr.con.setColourCode(colour);
      toFieldCursor(); // the cursor waits in the field, not after the clock
    }
    pendingKey = InKey(scr);
    const std::string& key = pendingKey;
    if (!key.empty()) f.restoreStatus();
    toFieldCursor();
    if (insert != 0)
      SetCursorShape(scr, 12, 14);
    else
      SetCursorShape(scr, 0, 14);

    if (key == keys::Enter) {
      scr.con.setColourCode(7);
      return f.text;
    }
    if (key == keys::Esc) {
      scr.con.setColourCode(7);
      cancelled = 1;
      return initial;
    }
    if (key == keys::Right) {
      if (f.cursor <= f.length()) f.right();
    } else if (key == keys::Left) {
      if (f.cursor > 1) f.left();
    } else if (key == keys::Down) {
      f.cursor = f.length() + 1;
    } else if (key == keys::Up) {
      f.cursor = 1;
    } else if (key == keys::Backspace) {
      if (f.cursor > 1) f.deleteBefore();
    } else if (key == keys::Ins) {
      insert = 1 - insert;
    } else if (key == keys::Del) {
      if (f.cursor <= f.length()) f.deleteAt();
    } else if (isPrintableSingle(key)) {
      f.typeSingle(key);
    } else if (isDoubleByte(key)) {
      f.typeDouble(key);
    } else if (const std::string_view c = platform::noSjisCharacter(key); !c.empty()) {
      f.refuse(c);
      toFieldCursor();
    }
  }
}

std::optional<std::string> AskField(Screen& scr, int column, int row, int width, const std::string& initial,
                                    int startPosition, FieldStyle style) {
  if (style.endMark) MarkFieldEnd(scr, column, row, width);
  static const std::string plainKeys = sjis(" RETURN 決定   ESC 取消");
  PromptHint hint(scr, !style.hint.empty() ? style.hint : KeyHintShown(scr) ? plainKeys : std::string_view());
  int insert = 1, cancelled = 0;
  std::string pending;
  std::string text =
      S_INPUT4(scr, column, row, width, initial, insert, 7, pending, startPosition, cancelled, style.clock);
  hint.restore();
  if (cancelled) return std::nullopt;
  return text;
}

} // namespace zelk
