// Where the installed read-only data of the programs (the help files) lives.
#pragma once
#include <string>

namespace zelk::platform {

// The installed data directory as a DOS path ending in "/": the share directory beside the
// running program (so that an install under any prefix finds its own files), else the one the
// build was configured for. "" when neither exists.
std::string installedDataDir();

} // namespace zelk::platform
