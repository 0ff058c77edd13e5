// Writing to other members from the browsers: quoting a list entry in a board message or in a
// mail to its uploader, and binary mail from the file-board list.
#pragma once
#include "netdb/records.h"
#include "startup/context.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::pads {

// The quote mark (INYO), columns 1-25, one blank, columns 31-80, trailing blanks removed:
// the handled flag and its neighbours stay out of the quote.
std::string QuoteLine(const Context& ctx, const netdb::FileLine& entry);
// The quote mark followed by the list's board label, trailing blanks removed.
std::string QuotedBoardLabel(const Context& ctx, std::string_view boardLabel);

// The title prompt of row 2 ("" when left empty or cancelled).
std::string AskMessageTitle(Context& ctx);

// Title, message board, then the "DW;" line, the quoted label and the quote line composed into
// the send-text file. The caller clears the screen and redraws.
void QuoteToBoard(Context& ctx, const netdb::FileLine& entry, std::string_view boardLabel);
// A mail to the entry's uploader (columns 31-38) quoting the entry; showUploader draws the
// status row's uploader line before the notice.
void QuoteMail(Context& ctx, const netdb::FileLine& entry, std::string_view boardLabel,
               const std::function<void()>& showUploader);

// The selected IDs (slots 1..count of ctx.selectedIds), trailing blanks removed, joined by ";".
std::string RecipientText(const Context& ctx);
// Binary mail of a file of the upload directory to the selected IDs: the "#MAIL " entry in
// the upload pad and, by B_MAIL, a separate mail (1 and any other non-zero value) or a message
// inside the entry (0).
void BinaryMail(Context& ctx);
// The file-board list's binary-mail key: the recipients from the ID table browser (the one
// ID chosen with Enter when none was marked), then BinaryMail.
void BinaryMailCommand(Context& ctx);

} // namespace zelk::pads
