// The members subsystem: composing messages into the send-text file, the ID table browser and
// the mail box viewer.
#pragma once
#include "startup/context.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// Prepares the lines in the compose work file (ctx.composeFile), lets the user edit it with
// EDITOR and, only when the file grew, appends the edited lines, one empty line, the signature
// line (unless signature is nullopt, as for a profile) and "/es" to sendTextFile. The work
// file is created exclusively and readable by the user only, and deleted afterwards; when the
// append fails it is kept so that the text is not lost, and ctx.lastError holds the error.
// True when the message was queued.
bool Compose(Context& ctx, const std::vector<std::string>& preparedLines, std::string_view sendTextFile,
             std::optional<std::string_view> signature);

// Lines a user action appends to a text file (after a missing line end), and what to say when
// they could not go in (Shift-JIS, after the reason): what the user typed into them.
struct PendingLines {
  std::string path; // DOS path
  std::vector<std::string> lines;
  std::string notWritten;
};
enum class Composed {
  Queued,    // the text and the lines along
  Nothing,   // no text to queue (kept, or the editor failed): nothing written
  Unchanged, // the editor left without adding text: nothing written, and the status row says so
  Failed,    // neither written; said, and the text kept in the work file
};
// Compose with the lines along in the same change as the text: both or neither.
Composed ComposeWith(Context& ctx, const std::vector<std::string>& preparedLines,
                     std::string_view sendTextFile, std::optional<std::string_view> signature,
                     const PendingLines& along);

// Appends one line to the current net's send-text file, as one change; the status row then
// says where it went. A failure is shown (with the line) until a key is pressed. 0 or the DOS
// error (also in ctx.lastError).
int AppendCommandLine(Context& ctx, std::string_view line);
// Removes a work file whose text is queued; one that cannot be removed is reported (it would
// be offered as unsent text at the next compose).
void DropQueuedWorkFile(Context& ctx, const std::string& workPath);

// Opens the current net's send-text file in the editor.
void EditSendTextFile(Context& ctx);

// ---- ID table browser -----------------------------------------------------------------------
enum class IdBrowseMode {
  Recipients,  // binary-mail recipients: the space bar marks up to 16 IDs
  SearchId,    // the uploader ID of a search
  MailPartner, // the partner of the mail box viewer: "+" where a per-ID mail log exists
};

// Shows the net's ID table (MAKE_DIR + "ZELK.VID") as a list page around ctx.cursors.idTable
// and returns the ID of the record chosen with Enter (SYSOPID, unpadded, for record 1), or ""
// for ESC/BS. Empties ctx.selectedIds on entry; in recipient mode it holds the marked IDs
// (8-character form, the sysop's blank-padded) in slots 1..count when the browser returns.
std::string BrowseIds(Context& ctx, IdBrowseMode mode);

// Number of IDs in ctx.selectedIds (slots 1..16 are filled from slot 1 without gaps).
int SelectedIdCount(const Context& ctx);

// ---- Mail box viewer ------------------------------------------------------------------------
// Lets the user pick a partner with a per-ID mail log (MAIL_DIR + ID + kMailLogExt), indexes
// the log into ID + ".v$$" / ".t$$" (MAIL_DIR with MAILPOINT on, else the temporary directory,
// removed on leaving), shows one mail at a time or the title list, and queues replies in the
// send-text file. Leaves the screen for the caller to redraw.
void MailBoxViewer(Context& ctx);

} // namespace zelk
