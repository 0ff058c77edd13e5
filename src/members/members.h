// The members subsystem: composing messages into the send-text file (more to come: the ID
// table browser, the mail box viewer, the file-board list screen).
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
bool Compose(Context& ctx, const std::vector<std::string>& preparedLines,
             std::string_view sendTextFile, std::optional<std::string_view> signature);

// Appends one line to the current net's send-text file. 0 or the DOS error (also in
// ctx.lastError).
int AppendCommandLine(Context& ctx, std::string_view line);

// Opens the current net's send-text file in the editor.
void EditSendTextFile(Context& ctx);

} // namespace zelk
