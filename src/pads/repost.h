// Reposting a file of the current net's lists to another configured net.
#pragma once
#include "startup/context.h"

#include <optional>
#include <string>
#include <string_view>

namespace zelk::pads {

enum class UploadForm;

// The three keys a repost needs from the target net's section of ZELK.CFG, as written there
// (MAKE_DIR and LOG_DIR as items, SIGN as a line). Keys the section lacks stay empty.
struct RepostTarget {
  std::string MAKE_DIR, SIGN, LOG_DIR;
};
// The target's keys from ctx.configFile(); nullopt when the file has no complete section for
// the header. A later section with the same header wins, as in LoadNetSettings.
std::optional<RepostTarget> ReadRepostTarget(Context& ctx, std::string_view netHeader);

// Registers the file (the FileLine's name field, blanks removed) for upload on another net:
// the file is first copied from DOWN_DIR into UP_DIR when only the download directory has it;
// then the target net, its file board and the comment are chosen, the entry goes to the
// target's upload pad (log-file header name) and an upload report may be composed into the
// target's send-text file. The current net's settings are restored on every way out.
// False when it ended at once because the file could not be brought into UP_DIR (the screen
// is untouched); true when the caller has to clear the screen and redraw its list.
bool Repost(Context& ctx, std::string_view fileName, UploadForm form, std::string_view fileLine);

} // namespace zelk::pads
