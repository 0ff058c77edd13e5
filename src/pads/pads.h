// The pads subsystem: the upload pad and its entries, the upload-file chooser, the duplicate
// checks, upload registration with its report, the message-board chooser and writing on a
// message board.
#pragma once
#include "netdb/records.h"
#include "members/boardlist.h"
#include "members/members.h"
#include "platform/files.h"
#include "startup/context.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::pads {

enum class UploadForm { Bracket = 0, HostDirect = 1 };

// The upload pad of the current net is members::UploadPadPathFor (one pad per net, named by the
// header FILEHEADER chooses).

// ---- Entries ------------------------------------------------------------------------------
// The lines of a board upload entry. Host-direct: "F" + board number, "cu", the file name,
// the comment, "y" + the description lines + "/es" (or "n" without description), upDir +
// file name, "....", "....". Bracket: board name, blank, file name, blank, comment.
std::vector<std::string> BoardUploadEntry(UploadForm form, const netdb::BoardRecord& board,
                                          std::string_view fileName, std::string_view comment,
                                          std::string_view upDir,
                                          const std::optional<std::vector<std::string>>& description);
// The lines of a binary-mail entry: "#MAIL " + IDs (trailing blanks removed, joined by ";") +
// " " + file name; with a message and B_MAIL 0 the line goes on with " {" and the message
// lines, an empty line, the signature and "}" follow.
std::vector<std::string> BinaryMailEntry(const Context& ctx, const std::vector<std::string>& ids,
                                         std::string_view fileName,
                                         const std::optional<std::vector<std::string>>& message);

// The board upload entry for the current net's upload pad; said when it cannot go in: the
// comment the user typed.
PendingLines UploadPadEntry(const Context& ctx, UploadForm form, const netdb::BoardRecord& board,
                            std::string_view fileName, std::string_view comment,
                            const std::optional<std::vector<std::string>>& description);

// The description lines for a host-direct entry: the last existing of base + ".TXT" and
// base + ".HED" in the upload directory, never the uploaded file itself; nullopt when there
// is none.
std::optional<std::vector<std::string>> PadDescription(const Context& ctx, std::string_view baseName,
                                                       std::string_view fileName);

// Appends the entry's lines to its pad as one change, starting a new line first when the pad
// (edited by the user) does not end in one; the status row then says where they went. A
// failure is said in red from row 2 (the file, why, and the entry's notWritten) until a key is
// pressed. 0 or the DOS error (also in ctx.lastError).
int AppendToPad(Context& ctx, const PendingLines& entry);
// A pad entry with the text composed for it (an upload report, a binary mail's mail): entry
// and text as one change when the text is composed (composeText runs the text's prompts and
// ComposeWith with the entry along), the entry alone when it is not (Nothing: the user left
// the prompts or the text).
void AppendToPadWithText(Context& ctx, const PendingLines& entry,
                         const std::function<Composed()>& composeText);

// True when the record carries what the form needs: the board number before a ":" for the
// host-direct form, the name in square brackets for the bracket form.
bool CanRegisterOn(UploadForm form, const netdb::BoardRecord& board);

// ---- Screens ------------------------------------------------------------------------------
// The upload-file chooser over UP_DIR: the 12 bytes of the chosen cell as shown ("ABC     .LZH"),
// or "" for ESC. Only names that fit 8.3 and are safe to put into a pad line are listed.
std::string ChooseUploadFile(Context& ctx);

// The check against the upload pad (UPPADCHECK 1) and the net's board lists (UPCHECK not 0);
// leaves its findings on the screen. True when either found the name.
bool CheckDuplicates(Context& ctx, std::string_view fileName);
// CheckDuplicates, and when it found the name the question whether to make the pad entry all
// the same; the screen is cleared after the answer. True to go on.
bool GoOnDespiteDuplicates(Context& ctx, std::string_view fileName);

// Registers a file of the upload directory for the board under the file-board list cursor
// (ctx.cursors.boardList in fileBoards), then offers the upload report.
void RegisterUpload(Context& ctx, platform::File& fileBoards, UploadForm form);

// The key hint of the lists that pick one entry (the message board, a repost's net and board).
std::string PickOneKeyHint();

// The message-board chooser over ZELK.MBD: the chosen board's name, or "" for ESC. With the
// upload heading row 2 says that an upload report is being written.
std::string ChooseMessageBoard(Context& ctx, bool uploadHeading);

// The pad entry of an upload with its report: board chooser, title, and the three prepared
// lines composed into the send-text file with the signature, in one change with the entry
// (AppendToPadWithText). The file board is the one the file went to.
void WriteUploadReport(Context& ctx, const PendingLines& entry, std::string_view fileName,
                       const netdb::BoardRecord& fileBoard, std::string_view sendTextFile,
                       std::string_view signature);

// The file-board list's "write on a board": chooser, title, "DW;" line composed.
void WriteOnBoard(Context& ctx);

// ---- For terminal programs that read the locale's encoding -----------------------------------
// The send-text file and the two pads of the current net, each that exists headed by a line
// "==> path <==", in the locale's encoding (the Shift-JIS files are only read). problems gets
// one line (Shift-JIS) per file that could not be read and per line holding a character the
// encoding cannot show (it stands as "?" in the text).
std::string SendTextForLocale(const Context& ctx, std::vector<std::string>& problems);

} // namespace zelk::pads
#include "pads/repost.h"
#include "pads/write.h"
