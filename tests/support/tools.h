// Test helpers for child programs: environment variables set for one scope, and real tool
// scripts (an editor, a pager) that check the encoding of the file they were given.
#pragma once
#include "support/files.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace zelk::testsupport {

// Sets (or, with nullopt, unsets) variables; the old values come back at the end of the scope.
class ScopedEnv {
public:
  ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
    for (const auto& [name, value] : vars) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      if (value)
        ::setenv(name, value->c_str(), 1);
      else
        ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// The bridge on, as on a user's UTF-8 terminal (or another locale).
inline ScopedEnv bridgeLocale(const std::string& lcAll = "C.UTF-8") {
  return ScopedEnv{{"LC_ALL", lcAll}, {"ZELK_BRIDGE", std::nullopt}};
}

// Writes an executable sh script and returns the command that runs it (quoted).
inline std::string script(const std::filesystem::path& p, const std::string& body) {
  writeBytes(p, "#!/bin/sh\n" + body);
  ::chmod(p.c_str(), 0755);
  return "'" + p.string() + "'";
}

// An editor that fails (exit 9, nothing changed) unless its file is valid in the code set
// `iconvName`; then it records the path it got in `log` and appends the UTF-8 text `line`
// (converted to that code set) as a new line.
inline std::string checkingEditor(const std::filesystem::path& dir, const std::string& iconvName,
                                  const std::string& line) {
  writeBytes(dir / "append.txt", line + "\r\n");
  return script(dir / "editor.sh", "f=\"$1\"\nprintf '%s\\n' \"$f\" >> '" + (dir / "editor.log").string() +
                                       "'\n"
                                       "iconv -f '" +
                                       iconvName +
                                       "' -t UTF-8 \"$f\" >/dev/null 2>&1 || exit 9\n"
                                       "iconv -f UTF-8 -t '" +
                                       iconvName + "' '" + (dir / "append.txt").string() + "' >> \"$f\"\n");
}

// A pager that records the path it got, its mode, and its text read as `iconvName` (or
// "NOT <name>" when the bytes are not valid there) into `pager.log`.
inline std::string checkingPager(const std::filesystem::path& dir, const std::string& iconvName) {
  const std::string log = (dir / "pager.log").string();
  return script(dir / "pager.sh", "f=\"$1\"\n{ printf '%s\\n' \"$f\"; stat -c %a \"$f\"; "
                                  "iconv -f '" +
                                      iconvName + "' -t UTF-8 \"$f\" 2>/dev/null || echo 'NOT " + iconvName +
                                      "'; } > '" + log + "'\n");
}

} // namespace zelk::testsupport
