// The process-wide state of zelk: created once by main (or by a test) and passed by reference.
#pragma once
#include "netdb/records.h"
#include "startup/membercommands.h"
#include "textutil/textutil.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelk {

struct Screen; // screen/screen.h
namespace platform {
class File;      // platform/files.h
class FaultPlan; // platform/txn.h
class DirLock;
} // namespace platform

// One value per configuration key, named after the key. Texts are Shift-JIS.
struct Settings {
  // Common keys.
  std::string EDITOR, PAGER, LZH_UT, FIND, UP_DIR, DOWN_DIR, PAD, TEXT, BPS;
  int RATE = 0;
  std::string YOUR_UP, UNKNOWN, KTX, WTERM, AIRCRAFT;
  int SORT = 0, B_MAIL = 0, UPCHECK = 0, UPPADCHECK = 0, MAILCUT = 0, ID_MAIL = 0, NEWFILE = 0, FILELIST = 0,
      MAILPOINT = 0, LOGWILD = 0, FILEHEADER = 0;
  // Net keys of the current net (RATE2 goes into Context::currentRate).
  std::string LOG_DIR, MAKE_DIR, PROF_DIR, HOSOKU, MAIL_DIR, LISTOUT_DIR, ID, INYO, SIGN, SYSOPID, GUESTID;
  int sysopIdLength = 0, guestIdLength = 0;
};

struct NetEntry {
  std::string header; // net ID header, upper case
  std::string name;
};

struct CurrentNet {
  std::string header;       // net ID header
  std::string name;         // net name
  std::string logHeader;    // log-file header
  std::string sendTextFile; // S_EN(TEXT, 2) + log-file header + ".TXT"
};

// The search texts both searches of the file lists share for the whole run: the current one
// and the last one, which the prompts offer for editing.
struct SearchTexts {
  std::string current, last;
};

struct MenuCursors {
  int netMenu = 1, boardList = 1, messageBoard = 1, idTable = 1, lineSpeed = 1;
};

// Bounds of the shared tables (index 0 exists, the program uses 1 upwards).
constexpr int kMaxListEntries = 2500; // integer tables of 2501
constexpr int kMaxPatternNames = 256; // file-name table of 257
constexpr int kMaxNets = 99;          // net table of 100
constexpr int kMaxLineSpeeds = 10;    // line-speed list of 11
constexpr int kMaxSelectedIds = 16;   // selected-ID list of 17

// The configuration file, in the configuration directory (ZELK, or where it was found).
inline constexpr char kConfigFileName[] = "ZELK.CFG";

struct Context {
  explicit Context(Screen& screen);

  Screen& screen;

  int lastError = 0; // last expected DOS error number, 0 = none
  std::string tempDir = "A:\\";
  std::string configDir; // "" = current directory
  // Where FindConfigDir looked for ZELK.CFG, in order ("" = current directory), so that a
  // missing file can be reported with its places.
  std::vector<std::string> configPlaces;
  std::string composeFile; // tempDir + "ZELKtext.tmp"
  std::string commandTail; // leading blanks removed, ASCII upper-cased
  std::string argFile, argBase, argExt;

  std::array<std::string, 3> markGlyphs{" ", "\xDA", "x"}; // " ", half-width "ﾚ", "x"

  MenuCursors cursors;
  SearchTexts searchTexts;

  // The shared tables.
  std::vector<int> listMarks = std::vector<int>(kMaxListEntries + 1, 0);
  std::vector<int> listIndex = std::vector<int>(kMaxListEntries + 1, 0);
  StringTable fileNames = StringTable(kMaxPatternNames + 1);
  std::vector<NetEntry> nets = std::vector<NetEntry>(kMaxNets + 1); // entries 1..netCount
  int netCount = 0;
  StringTable lineSpeeds = StringTable(kMaxLineSpeeds + 1); // entries 1..lineSpeedCount
  int lineSpeedCount = 0;
  StringTable selectedIds = StringTable(kMaxSelectedIds + 1);

  Settings settings;
  // Mistakes of ZELK.CFG that stop nothing (unknown keys, numbers that are none), said once.
  std::vector<std::string> configWarnings;
  int commonRate = 0;
  int currentRate = 0;
  CurrentNet net;
  // The list screen's download total (32-bit, bytes); the net menu clears it.
  std::int32_t downloadTotal = 0;

  // Fault injection for the file layer's transactions (tests; ZELK_FAULT), none normally.
  std::shared_ptr<platform::FaultPlan> faults;
  // The lock on the current net's database, held while the net is open (OpenNetDatabase).
  std::shared_ptr<platform::DirLock> netLock;

  // What the member-ID rules of the current net go by.
  netdb::MemberIds memberIds() const { return {net.header, settings.SYSOPID, settings.GUESTID}; }
  // The directories the current net's runs write in: its database, mail, profile,
  // supplementary-file and export directories, and those of its send text and pads.
  std::vector<std::string> netDirectories() const;

  // Path of ZELK.CFG (configuration directory + kConfigFileName).
  std::string configFile() const { return configDir + kConfigFileName; }

  // The commands of the layers above start-up, given by main (none available until then).
  MemberCommands& commands() const { return *commands_; }
  void setCommands(MemberCommands& commands) { commands_ = &commands; }

private:
  MemberCommands* commands_ = &UnavailableCommands();
};

// Sets the last-error number to 0, opens the file for reading on a handle of its own, closes
// it again and returns the last-error number.
int ProbeFile(Context& ctx, std::string_view path);

} // namespace zelk
