// The configuration utility zelkcfg. For now: the check of ZELK.CFG for missing keys.
#pragma once
#include "startup/context.h"

#include <string>
#include <vector>

namespace zelk {

struct CheckResult {
  int findings = 0;             // missing keys, sections, a broken net list
  bool fileMissing = false;     // ZELK.CFG could not be read at all
  std::vector<std::string> lines; // everything written, in order (Shift-JIS)
};

// Most nets the check reads from the net list.
constexpr int kCheckMaxNets = 90;

// Reads ZELK.CFG in ctx.configDir and writes, as scrolling console lines, every required key
// that the common part or a configured net's section lacks; each finding also beeps. The
// file is never changed.
CheckResult CheckConfiguration(Context& ctx);

} // namespace zelk
