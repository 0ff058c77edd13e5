// Processes and the environment of the DOS stand-in.
#pragma once
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::platform {

class Console;

// An environment variable ("" when unset), in Shift-JIS.
std::string getEnv(const char* name);
// The process's current directory as a host path (UTF-8), "." when it cannot be told.
std::string currentDirectory();

// Runs a command line through /bin/sh -c and waits for its end, with the terminal handed
// over (console.suspend()/resume()) and its normal screen cleared first. An empty command
// line starts the interactive shell ($SHELL, else /bin/sh). The command line is in the host's
// encoding, built once (hostCommand, shellQuote, quotedHostPath) and run as it stands. The exit
// status is returned but callers need not look at it.
// Text shown on the real terminal around a child program (the planes are hidden meanwhile).
struct ChildScreen {
  std::string before;      // a hint shown before the child starts ("" for none)
  std::string pausePrompt; // when not empty: shown after the child ends, then one key is
                           // awaited, so that the child's output can be read
  int pauseRow = 0;        // where the prompt goes (1-based; 0: after the child's output)
  int pauseColumn = 1;
};
int runCommand(Console& console, std::string_view hostCommandLine, const ChildScreen& screen = {});

// A user's command setting (Shift-JIS, from ZELK.CFG) as host text, run as written. An empty
// (or blank) setting takes the first set environment variable of fallbackVars, else fallback.
std::string hostCommand(std::string_view sjisSetting, std::initializer_list<const char*> fallbackVars = {},
                        const char* fallback = "");

// Quotes a host path or name as one word for /bin/sh.
std::string shellQuote(std::string_view word);

// A host path as one word for a child's command line: absolute, or beginning with "./", so
// that a path beginning with "-" is never read as an option.
std::string quotedPathWord(std::string_view hostPath);
// The host path (UTF-8) for a DOS path, as quotedPathWord gives it.
std::string quotedHostPath(std::string_view dosPath);
// A name taken from a list or a log (Shift-JIS) as one host word; one beginning with "-" is
// given as "./-name".
std::string quotedHostName(std::string_view sjisName);

// A private scratch directory for this user (mode 0700), created on first use:
// $XDG_RUNTIME_DIR/zelk, else $TMPDIR/zelk-UID, else /tmp/zelk-UID. "" when none can be
// made: whatever needs it then fails at that action, and nothing else is lost.
std::string privateScratchDir();
// Why a $TMPDIR that is set is passed over, and where scratch files go instead (a line in
// UTF-8); "" when there is nothing to say.
std::string scratchDirWarning();
// Creates a new, empty file at the DOS path exclusively (O_EXCL|O_NOFOLLOW, mode 0600): an
// existing file or link of that name gives 75. 0 or a DOS error.
int createExclusiveFile(std::string_view dosPath);

} // namespace zelk::platform
