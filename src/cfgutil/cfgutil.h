// The configuration utility zelkcfg: the check of ZELK.CFG for missing keys, and the menus
// that edit the settings and rewrite the file.
#pragma once
#include "startup/context.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelk {

struct CheckResult {
  int findings = 0;               // missing keys, sections, a broken net list
  bool fileMissing = false;       // ZELK.CFG could not be read at all
  std::vector<std::string> lines; // everything written, in order (Shift-JIS)
};

// Most nets the check reads from the net list.
constexpr int kCheckMaxNets = 90;

// Reads ZELK.CFG in ctx.configDir and writes, as scrolling console lines, every required key
// that the common part or a configured net's section lacks; each finding also beeps. The
// file is never changed.
CheckResult CheckConfiguration(Context& ctx);

// ---- The menus -----------------------------------------------------------------------------

using CfgLines = std::vector<std::string>;

// The rewrites of ZELK.CFG, each from the file's lines (Shift-JIS, without line ends) to the
// new ones. They take the values held in ctx.

// The title block and the common keys in their fixed order, then only the old file's net list
// and net sections, each followed by a separator; every other old line is dropped. An old file
// without a net list gets the net table from memory.
CfgLines CommonSettingsLines(const Context& ctx, const CfgLines& old);
// The old file with the net list replaced by the net table and the body of the current net's
// section (ctx.net.header) replaced by its keys in their fixed order. A file without a net
// list gets one before its first section; a net without a section gets one at the end.
CfgLines NetSectionLines(const Context& ctx, const CfgLines& old);
// The old file without the section of header and with the net list replaced by the net table
// (from which the net has already been removed).
CfgLines DeletedNetLines(const Context& ctx, const CfgLines& old, std::string_view header);
// The old file with an empty section for a new net appended (header upper-cased).
CfgLines NewNetLines(const CfgLines& old, std::string_view header);
// Every run of consecutive lines beginning with ten "-" reduced to its first line.
CfgLines TidiedSeparators(const CfgLines& old);

// Held beside ZELK.CFG for a rewrite; its own name, so a net lock in that directory is no other rewrite.
inline constexpr std::string_view kConfigLockName = "zelk_cfg.lck";
// The new file is written under this name first, then renamed over ZELK.CFG.
inline constexpr std::string_view kConfigScratchName = "zelk_cfg.tmp";

// Reads ZELK.CFG's lines. A missing file gives no lines and 0; any other failure its DOS
// error number.
int ReadConfigLines(Context& ctx, CfgLines& lines);
// Replaces ZELK.CFG by lines: the whole new file is written and synced as "zelk_cfg.tmp",
// then, when keepBackup is set and ZELK.CFG exists, the old file is copied to "zelk_cfg.bak",
// and "zelk_cfg.tmp" is renamed over ZELK.CFG in one step. Returns 0 or the DOS error number
// (also in ctx.lastError); on an error ZELK.CFG is as it was.
int ReplaceConfigFile(Context& ctx, const CfgLines& lines, bool keepBackup);

// Without a command-line argument: loads the common settings and the net table, runs the
// main menu until 9 or ESC, tidies the separators and returns. Throws ProgramExit where a
// loader ends the program (a chosen net without section, a malformed file).
void RunConfigMenus(Context& ctx);

} // namespace zelk
