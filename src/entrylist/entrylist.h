// The list screen shared by the board-list and the file-list browsers: one open list of file
// entries with its marks, its rows and their navigation, and the commands both browsers share.
#pragma once
#include "netdb/netdb.h"
#include "netdb/records.h"
#include "platform/files.h"
#include "screen/listpage.h"
#include "startup/context.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelk::entrylist {

constexpr int kMaxShownEntries = 2000;

// The one open list and its marks. The marks live in ctx.listMarks (0 none, 1 download,
// 2 discard), indexed by entry number.
struct ListState {
  platform::File file;                          // the open list file
  std::string path;                             // its DOS path, as OpenList was given it
  int recordLength = netdb::kBoardRecordLength; // or kCandidateRecordLength (candidate list)
  int lineOffset = 0;                           // where the FileLine stands: 0, or after a board record
  int count = 0;                                // entries shown, 0..2000
  int cursor = 0;                               // 1..count (0 for an empty list)
  int downloadCount = 0;
  int discardCount = 0;
  std::string boardLabel;
  netdb::FileLine current; // the entry read last

  platform::File idTable; // ZELK.VID of the net, for the uploader line

  // The record read last and its number (0: none). The cursor record is asked for several
  // times per key (its row, its colour, the uploader line); it is read from the file once.
  // OpenList and WriteEntry forget it; code that reopens or rewrites the file calls
  // ForgetRecord.
  std::string lastRecord;
  int lastRecordNumber = 0;
};

// Opens a list file (created empty when missing) and counts its entries, with no marks counted
// and a download total of 0; applies the 2000-entry limit with its message. Returns the DOS
// error number.
int OpenList(Context& ctx, ListState& ls, const std::string& path, int recordLength, int lineOffset);
// Reads entry k into ls.current (blank past the end).
const netdb::FileLine& ReadEntry(ListState& ls, int k);
// The whole record k of the list file ("" when it cannot be read).
const std::string& ReadListRecord(ListState& ls, int k);
void ForgetRecord(ListState& ls);
// Writes the lines back as entries (the rest of a longer record kept), all of them or none:
// one change through the net's journal, after which the list file is opened again. A failure
// is shown (the file and why, and the text typed when given) until a key is pressed, the
// screen then wanting a redraw. 0 or the DOS error (also in ctx.lastError).
int WriteEntries(Context& ctx, ListState& ls, const std::vector<std::pair<int, netdb::FileLine>>& edits,
                 std::string_view typed = {});
int WriteEntry(Context& ctx, ListState& ls, int k, const netdb::FileLine& line);

// Colour of an entry's row: 6 download mark, 2 discard mark, 1 handled, 7 otherwise.
int EntryColour(int mark, const netdb::FileLine& line);

void ShowInfoRow(Context& ctx, ListState& ls);

// The list search's rule: an entry contains the search text when its key (ASCII blanks removed,
// ASCII letters upper-cased) contains the text's key, or failing that when the wide forms of both
// keys (half-width ASCII and katakana in their full-width forms, a kana with its sound mark as one
// character) do, character by character. The empty text is in every entry.
bool SearchMatches(std::string_view entryText, std::string_view searchText);

struct WideForms; // of the half-width characters, for SearchPattern

// The search text made ready once for matching many entries by SearchMatches' rule. An entry is
// first checked for the bytes a match needs, so that most entries are passed over without
// building their keys; the key buffers are reused from entry to entry.
class SearchPattern {
public:
  explicit SearchPattern(std::string_view searchText);

  const std::string& text() const { return text_; }

  bool matches(std::string_view entryText) { return matches(entryText, {}); }
  // The entry text is first followed by second, as one text.
  bool matches(std::string_view first, std::string_view second);

private:
  void addWideNeed(std::string_view wide);
  bool mayMatch(std::string_view first, std::string_view second);
  bool seen(unsigned char b) const { return seen_[b] == stamp_; }
  bool keysMatch() const;
  bool wideMatchAt(std::string_view key, size_t pos) const;

  const WideForms& forms_;
  std::string text_, key_, wideKey_; // the search text and its keys
  bool asciiKey_ = false;            // the key is printable ASCII only
  // What a match needs of the entry's bytes: for each need (up to its end), one of the pairs of
  // bytes (a byte twice for one byte alone).
  std::vector<std::pair<unsigned char, unsigned char>> needs_;
  std::vector<size_t> needEnds_;
  // By the first byte of a character of the entry's key: whether a key may begin there.
  static constexpr std::uint8_t kKeyStart = 1, kWideStart = 2;
  std::array<std::uint8_t, 256> starts_{};
  std::string entryKey_;                  // of the entry in hand
  std::array<std::uint32_t, 256> seen_{}; // stamp_ where a byte is in the entry
  std::uint32_t stamp_ = 0;
};

// The open list as a list page shows it: entries with their mark glyphs and colours, the
// information row, the status row and the navigation keys of both browsers (SHIFT: two lines,
// 50 and 100 entries; R/T/SHIFT+f8 first, E/SHIFT+f9 last); the list search matches an entry
// from its column 5 on and shows the record it tries. A browser derives its source from it for
// its key bar and its keys.
class EntrySource : public ListSource {
public:
  EntrySource(Context& ctx, ListState& ls);

  int count() override { return ls_.count; }
  std::string line(int k) override;
  int colour(int k) override;
  void drawRow(Screen& scr, int row, int k) override;
  bool matches(int k, std::string_view text) override;
  void searching(int k) override;
  void header() override { ShowInfoRow(ctx_, ls_); }
  std::string keyHint() override;
  void status() override;
  void highlight(Screen& scr, bool on) override;
  ListAction onKey(ListPage&, const std::string&, bool) override { return ListAction::stay(); }

protected:
  Context& ctx_;
  ListState& ls_;

private:
  std::optional<SearchPattern> pattern_; // of the text searched last, for the entries in turn
};

void RedrawList(Context& ctx, ListState& ls);
// Draws the cursor entry anew on its row (highlighted) with the information row and the
// uploader line, after the entry itself changed.
void RedrawCursorEntry(Context& ctx, ListState& ls);
// Reverses the cursor row in the cursor entry's colour.
void HighlightCursorEntry(Context& ctx, ListState& ls);
void ToggleDownloadMark(Context& ctx, ListState& ls);
void ToggleDiscardMark(Context& ctx, ListState& ls);
// False when the flag could not be written (shown; the page wants a redraw).
bool ToggleHandledFlag(Context& ctx, ListState& ls);
void ShowUploaderLine(Context& ctx, ListState& ls);
void ShowDownloadEstimate(Context& ctx, ListState& ls);

// The uploader description of an ID, as the status row shows it.
std::string UploaderDescription(Context& ctx, ListState& ls, const std::string& id);
// The three fields of the estimate (hours, minutes, seconds; blanks when there is no divisor).
std::string EstimateFields(std::int32_t total, std::string_view lineSpeed, int rate);

// Commands both browsers share; those that show another screen end with ClearScreen and
// RedrawList.
// Abandon: asks when entries are marked; true when the list is to be left (marks forgotten).
bool AbandonList(Context& ctx, ListState& ls);
void EditFileAndRedraw(Context& ctx, ListState& ls, const std::string& path);
void ShowSupplement(Context& ctx, ListState& ls);      // the pager on the entry's supplement
void RunArchiveOnEntry(Context& ctx, ListState& ls);   // the archive tool on an LZH entry
void ShowUploaderProfile(Context& ctx, ListState& ls); // the pager on the uploader's profile
void RunFindOnEntry(Context& ctx, ListState& ls);      // the file-search tool
void CommandShell(Context& ctx, ListState& ls);
void NextLineSpeed(Context& ctx, ListState& ls);
// The keys that hand the cursor entry to the member commands: "M"/f5 quotes it in a mail to its
// uploader, "W"/f9 in a board message, "+"/SHIFT+f1 and "="/SHIFT+f2 repost the file (bracket
// and host-direct form) when more than one net is configured. quoteLit: the cursor row is lit
// again before quoting (the board list; the file list quotes from the unlit row). The list is
// cleared and redrawn after a quote, and after a repost that used the screen. Other keys: nothing.
void HandOverKey(Context& ctx, ListState& ls, const std::string& key, bool quoteLit);
// The selected line speed right-aligned in 6 bytes, for the key bars.
std::string SelectedLineSpeedField(const Context& ctx);

} // namespace zelk::entrylist
