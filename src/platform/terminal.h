// What the full-screen terminal backend decides before and while it owns the terminal: whether
// the terminal can take the screen at all, and what it shows while it is too small. Pure
// apart from reading terminfo files, so tests can look at every answer.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zelk::platform {

enum class CursorAddressing { Yes, No, Unknown };

// Whether the terminfo entry of term has cursor addressing (cup), looked up in dirs in order
// (dir/<first letter>/<term>, or the hexadecimal letter directory). Unknown when no dir holds
// a readable entry.
CursorAddressing terminfoCursorAddressing(std::string_view term, const std::vector<std::string>& dirs);
// The terminfo directories of this process: TERMINFO, ~/.terminfo, TERMINFO_DIRS, then the
// system's usual places.
std::vector<std::string> terminfoDirs();

// "" when a terminal of type term can be driven by cursor addressing; otherwise the reason
// (UTF-8) that the full screen is refused. An empty TERM or "dumb" is refused, and so is a
// terminfo entry without cup; a type that no terminfo entry describes is given the benefit of
// the doubt.
std::string cursorAddressingRefusal(std::string_view term, const std::vector<std::string>& dirs);

// The lines (UTF-8) shown instead of the screen while the terminal is cols x rows and the
// screen needs kColumns x needRows.
std::vector<std::string> tooSmallLines(int cols, int rows, int needRows);

} // namespace zelk::platform
