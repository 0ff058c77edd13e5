// The encoding bridge to the user's own tools. Files stay Shift-JIS on disk; when the locale
// speaks another encoding (usually UTF-8), the editor works on a converted copy whose text
// comes back to Shift-JIS strictly, and the pager reads a converted private copy.
// ZELK_BRIDGE=off hands the tools the files as they are.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::platform {

// The code set named by the locale (the first of LC_ALL, LC_CTYPE, LANG that is set), as
// written after its "." and before any "@"; "" when the locale names none (C, POSIX, unset).
std::string localeCodeset();
// True when that code set is Shift-JIS (SJIS, Shift_JIS, CP932, Windows-31J, MS_Kanji).
bool localeIsShiftJis();

// What the user's terminal is sent text in: UTF-8, or Shift-JIS or EUC-JP when the locale
// says so (the full screen keeps its cells and widths in every one).
enum class ScreenEncoding { Utf8, ShiftJis, EucJp };
// The one the locale (LC_ALL, LC_CTYPE, LANG) asks for; UTF-8 for any other.
ScreenEncoding screenEncodingOfLocale();
// Shift-JIS text in that encoding (what it lacks becomes "?", U+FFFD in UTF-8).
std::string sjisToScreenEncoding(ScreenEncoding encoding, std::string_view sjis);
// The iconv name of EUC-JP as the screen uses it.
inline constexpr char kEucJpCodeset[] = "EUC-JP";

// Lines for the user's terminal outside the full screen (standard output and error, as the
// plain console writes them), in the locale's screen encoding.
std::string sjisForTerminal(std::string_view sjis);
std::string utf8ForTerminal(std::string_view utf8);

// What the tools are given: Shift-JIS as it is (locale Shift-JIS, or the bridge switched off),
// UTF-8 (a UTF-8 locale, a locale without a code set, or one that iconv does not know), or
// another code set by its iconv name.
struct ToolEncoding {
  bool passThrough = false;
  std::string codeset; // "UTF-8" or the locale's name for it
};
ToolEncoding toolEncoding();
// The same for the locale alone (ZELK_BRIDGE does not count): what the user's terminal speaks.
ToolEncoding localeEncoding();

// Shift-JIS text in the tool's encoding (characters without a form there are replaced).
std::string sjisToTool(const ToolEncoding& enc, std::string_view sjis);

struct StrictFailure;
// Shift-JIS text in the locale's encoding for the user's terminal or its programs. A character
// the encoding cannot show stands as "?", and its line is listed in lost (the first such
// character with its line and column, notShown set), so that nothing is replaced silently.
std::string sjisToLocale(std::string_view sjis, std::vector<StrictFailure>& lost);

// Where strict conversion back stopped: 1-based line and column (in characters) and what was
// found there ("U+00E9" for a character, "byte FF" for bytes that are not text).
// notShown: the character is one the tool's encoding could not show, in an original line that
// the edit changed (it would be lost).
struct StrictFailure {
  long line = 0;
  long column = 0;
  std::string what;
  bool notShown = false;
};
// The tool's text back in Shift-JIS, every line ended by CR LF whatever the tool wrote. Lines
// that read exactly as a line of original (converted) come back as original's bytes, so
// untouched text keeps its codes; every other line is converted strictly. False at the first
// character Shift-JIS cannot carry, and where a changed line stands for an original line that
// held a character the tool's encoding could not show.
bool toolToSjisStrict(const ToolEncoding& enc, std::string_view text, std::string_view original,
                      std::string& sjis, StrictFailure& failure);

// The outcome of an edit through the bridge.
struct EditOutcome {
  int error = 0;              // a DOS error of the file steps (the original is unchanged);
                              // with keptCopy empty the editor did not run
  bool unconvertible = false; // the edited text holds a character Shift-JIS cannot carry
  StrictFailure failure;
  bool changedMeanwhile = false; // the file changed otherwise than by growing while the editor was open
  std::string keptCopy;          // host path of the edited text kept (in private scratch space)
  bool resumable = false;        // the next edit of the file continues keptCopy
  bool ok() const { return error == 0 && !unconvertible && !changedMeanwhile; }
};

// Whose an edit is: the net (its ID header) and the file its text goes to (a DOS path). An
// edit kept for one owner is resumed, offered and discarded for that owner only.
struct EditOwner {
  std::string net;
  std::string destination;
};

// Runs run(hostPath) to edit the file at dosPath. With the bridge in use the tool gets a
// private copy in its encoding (resumed from an earlier failed edit of the same file and owner
// when one was kept and the original has only grown since: the lines it gained stay after the
// edit); afterwards the text comes back strictly and replaces the original atomically when it
// changed. Lines the original gained while the editor was open stay after the edit; changed
// otherwise meanwhile, it is left so. On failure the original is left as it was and the copy
// kept, with note (the caller's own words about the edit, given back by resumableKeptEdit).
EditOutcome editThroughBridge(std::string_view dosPath, const std::function<void(const std::string&)>& run,
                              const EditOwner& owner = {}, std::string_view note = {});
// Forgets the copy kept from a failed edit of the file at dosPath.
void discardKeptEdit(std::string_view dosPath, const EditOwner& owner = {});
// The host path of the copy kept for the file at dosPath ("" when there is none).
std::string keptEditCopy(std::string_view dosPath, const EditOwner& owner = {});
// The note of the copy kept for the file at dosPath when the next edit would continue it (the
// file only grew since); nullopt otherwise.
std::optional<std::string> resumableKeptEdit(std::string_view dosPath, const EditOwner& owner = {});

// True when the path is a regular file itself (not a link, not a directory): a work file that
// an earlier edit left behind.
bool leftWorkFile(std::string_view dosPath);

// Runs run(hostPath) to show the file at dosPath: with the bridge in use on a converted copy
// made exclusively in private scratch space (mode 0600) and removed afterwards; the original
// is only read. 0 or a DOS error (the original missing or unreadable: run gets its path, so
// that the pager reports it).
int viewThroughBridge(std::string_view dosPath, const std::function<void(const std::string&)>& run);

} // namespace zelk::platform
