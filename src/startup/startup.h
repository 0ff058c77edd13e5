// Start-up of zelk: the configuration loaders, the configuration-directory search, the
// command tail, the conversion dispatch and the net menu. Both programs link this.
//
// The program ends in a few fixed places (a configuration error, ESC in the net menu, the end
// of a conversion). Those places throw ProgramExit; main catches it, restores the terminal and
// returns its status, so nothing here calls std::exit and tests can check every end.
#pragma once
#include "netdb/cfgsection.h"
#include "startup/context.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

// Thrown to end the program where it is meant to end (not an error report). Deliberately not
// derived from std::exception so that no catch-all for errors swallows it.
struct ProgramExit {
  int status = 0;
  // What was printed on the way out (Shift-JIS lines). Already on the console; main repeats
  // it after leaving the full-screen terminal, where it would otherwise vanish.
  std::vector<std::string> messages;
};

// Ends the program with lines to say: shown on an interactive screen first (main repeats them
// on the host's terminal once the full screen is gone); without a terminal only main prints
// them, on standard error unless the status is 0.
[[noreturn]] void EndProgram(Context& ctx, int status, std::vector<std::string> lines);

constexpr int kExitNormal = 0;
constexpr int kExitConfigError = 2; // ZELK.CFG is malformed or lacks the net's section
constexpr int kExitFatal = 3;       // FatalError caught by main

// What --version prints after the program's name: the build's version (the title line's
// "Version 2.10" is part of the screen's fixed text, not this).
constexpr const char* kVersion = ZELK_VERSION;

// ---- ZELK.CFG ------------------------------------------------------------------------------

// The keys and the value readers are the section reader's (netdb/cfgsection.h).
using netdb::CommonKeys;
using netdb::ConfigKey;
using netdb::NetKeys;
using netdb::ReadItemValue;
using netdb::ReadNumberValue;
using netdb::ValueKind;

// Where each key's value lives in Settings (text or number); RATE2 has neither: it is the
// context's current rate.
struct SettingTarget {
  std::string_view name;
  std::string Settings::*text = nullptr;
  int Settings::*number = nullptr;
};
// The common and the net keys in the order of CommonKeys() and NetKeys().
const std::vector<SettingTarget>& CommonSettingTargets();
const std::vector<SettingTarget>& NetSettingTargets();
// The target of an upper-cased key in a table, or nullptr.
const SettingTarget* FindSettingTarget(const std::vector<SettingTarget>& table, std::string_view upperKey);

// Reads ctx.configFile(): the common settings, the line-speed list, the common and current
// rate and the net table, and ctx.configWarnings. A missing file leaves everything empty.
// Throws ProgramExit after printing "ZELK.CFG 内に間違いがあります" and the line at fault on an
// empty file, a malformed net list, a number out of range or a UTF-8 file Shift-JIS cannot hold.
void LoadCommonSettings(Context& ctx);
// Reads the section of ctx.net.header: the net settings, the current rate, the log-file
// header. Throws ProgramExit after printing its message when the section is missing or
// unterminated. Does not set the send-text file (see MakeNetCurrent).
void LoadNetSettings(Context& ctx);

// The same on the file's bytes (for the fuzz target and tests). fileOpened = false behaves
// like a file that could not be opened.
void ParseCommonSettings(Context& ctx, std::string_view cfgBytes, bool fileOpened = true);
void ParseNetSettings(Context& ctx, std::string_view cfgBytes, bool fileOpened = true);

// The log-file header for the current settings (FILEHEADER, LOG_DIR) and net ID header.
std::string LogFileHeader(const Settings& s, std::string_view netHeader);

// ---- Start-up steps ------------------------------------------------------------------------

// "A:\" when TMP is empty, else S_EN(TMP, 2).
std::string TempDirFrom(std::string_view tmpVar);

// Searches ZELK.CFG: the current directory, then each element of PATH (split at ";"), and
// when not in the current directory a non-empty ZELK replaces what PATH gave. Sets and
// returns ctx.configDir ("" = current directory).
std::string FindConfigDir(Context& ctx, std::string_view pathVar, std::string_view zelkVar);
// The same with PATH and ZELK of the process environment.
std::string FindConfigDir(Context& ctx);

// The command tail from argv[1..] joined with blanks: leading blanks removed, ASCII letters
// upper-cased, trailing blanks kept. Host arguments are UTF-8 and become Shift-JIS.
std::string CommandTailFromArgs(const std::vector<std::string>& args);

// Sets the argument file, base name and extension from the command tail and returns the net
// ID header it names.
std::string SetArgumentFromTail(Context& ctx);
// The net name of the last net-table entry whose header equals header ("" when none).
std::string NetNameFor(const Context& ctx, std::string_view header);

// Makes a net current: header and name, LoadNetSettings, the send-text file.
void MakeNetCurrent(Context& ctx, std::string header, std::string name);
// The send-text file of the net whose settings and log-file header ctx holds: TEXT as a
// directory, the log-file header, ".TXT". The setting stays as written.
std::string SendTextFileFor(const Context& ctx);

// One warning line per configured directory whose drive is not mapped by ZELK_DRIVES.
std::vector<std::string> UnmappedDriveWarnings(const Context& ctx);

// What to say when the current net opens: ZELK.CFG's warnings (the first time only), the
// directories on unmapped drives, a missing log directory, and the current net's directories
// that zelk writes into without making them itself (UP_DIR, DOWN_DIR, PAD, TEXT, LISTOUT_DIR)
// and that do not exist. Interactive: on a cleared screen, offering to make the missing directories
// (y makes them and says which could not be made), then waits for a key; otherwise as
// warning lines.
void ShowNetNotices(Context& ctx, bool interactive);

// The "/CONV=" request decoded from a command tail.
struct ConversionRequest {
  enum class Kind { List, IdTable, Unknown } kind = Kind::Unknown;
  std::string sourceExt, targetExt; // List: ".BRD" ...
  int direction = 0;                // 1 = text to records, 0 = records to text
  std::string base;                 // List: base name; IdTable: the net ID header
};
ConversionRequest ParseConversion(std::string_view commandTail);
// What a conversion of an unknown type says: the types there are.
std::string UnknownConversionMessage(std::string_view commandTail);
// True when the command tail asks for a conversion ("/CONV=").
bool IsConversionTail(std::string_view commandTail);

// Locks the current net's database (MAKE_DIR) for this process and finishes or undoes a run
// that an earlier process left unfinished there. "" when the net may be used, else the message
// saying why not (another zelk has it open). Holding it again is a no-op.
std::string OpenNetDatabase(Context& ctx);
// The same for the database directory of another net, locked with lock for as long as it
// lives (nothing more to do when it is the current net's, which this process holds).
std::string OpenOtherNetDatabase(Context& ctx, platform::DirLock& lock, const std::string& dir);

// ---- Net menu ------------------------------------------------------------------------------

// Shows the net menu and returns with the chosen net current (settings loaded, send-text file
// set, its database open). A net that another zelk has open is refused with a message, and
// the menu shows again. ESC or BS clears the screen and throws ProgramExit{0}.
void SelectNet(Context& ctx);

// ---- The whole start-up --------------------------------------------------------------------

struct StartupEnvironment {
  std::string TMP, PATH, ZELK;
  static StartupEnvironment fromProcess();
};

// Steps before the configuration is read: screen geometry, the temporary directory and the
// compose work file, the configuration directory, the menu cursors, the command tail. The
// caller then runs a conversion when IsConversionTail(ctx.commandTail), else LoadStartNet.
void PrepareStartUp(Context& ctx, const StartupEnvironment& env, std::string commandTail);
// The common settings, then the current net from the argument, from the only configured net
// or through the net menu. Returns with the net loaded; throws ProgramExit where the program
// ends. withoutMenu (batch use, no terminal): when the menu would be needed, its lines are
// printed and it is thrown instead.
void LoadStartNet(Context& ctx, const std::optional<ProgramExit>& withoutMenu = std::nullopt);
// The exit of a batch run that would need the net menu: a message asks for the net ID header.
ProgramExit NetHeaderNeeded();

} // namespace zelk
