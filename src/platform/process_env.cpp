// The environment, shell quoting and private scratch space.
#include "platform/dospath.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sjis.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelk::platform {
namespace {

// A directory we may use privately: a real directory (not a link), ours, closed to others.
bool isPrivateDir(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

// A private directory dir, made when missing; "" and the reason when it cannot be had.
bool makePrivateDir(const std::string& dir, std::string& reason) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    reason = std::strerror(errno);
    return false;
  }
  if (isPrivateDir(dir)) return true;
  reason = "not a private directory of this user";
  return false;
}

struct ScratchChoice {
  std::string dir;           // "" when no candidate could be used
  std::string tmpdirProblem; // why a set $TMPDIR was passed over
};

// $XDG_RUNTIME_DIR/zelk, else $TMPDIR/zelk-UID, else /tmp/zelk-UID: the first one usable. A
// name someone else holds gets a fresh one beside it for this run.
ScratchChoice chooseScratchDir() {
  ScratchChoice choice;
  std::string reason;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/' && isPrivateDir(runtime) &&
      makePrivateDir(std::string(runtime) + "/zelk", reason)) {
    choice.dir = std::string(runtime) + "/zelk";
    return choice;
  }
  const std::string uid = std::to_string(static_cast<unsigned long>(::geteuid()));
  std::vector<std::string> bases;
  const char* tmp = std::getenv("TMPDIR");
  const bool tmpdirSet = tmp && *tmp == '/';
  if (tmpdirSet)
    bases.emplace_back(tmp);
  else if (tmp && *tmp)
    choice.tmpdirProblem = "not an absolute path";
  bases.emplace_back("/tmp");
  for (size_t i = 0; i < bases.size(); ++i) {
    std::string base = bases[i];
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string dir = base + "/zelk-" + uid;
    std::string tmpl = dir + "-XXXXXX";
    if (makePrivateDir(dir, reason))
      choice.dir = dir;
    else if (::mkdtemp(tmpl.data()) && isPrivateDir(tmpl))
      choice.dir = tmpl;
    if (!choice.dir.empty()) return choice;
    if (i == 0 && tmpdirSet) choice.tmpdirProblem = reason;
  }
  return choice;
}

} // namespace

std::string currentDirectory() {
  std::error_code ec;
  std::string dir = std::filesystem::current_path(ec).string();
  return ec ? std::string(".") : dir;
}

std::string getEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::string();
  return utf8ToSjis(value, Unconvertible::KeepBytes);
}

// A single quote cannot stand inside single quotes, so each one closes the word, adds an escaped
// quote and reopens it: it's becomes 'it'\''s'. An empty word gives '', still one argument.
std::string shellQuote(std::string_view word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += "'";
  return out;
}

std::string hostCommand(std::string_view sjisSetting, std::initializer_list<const char*> fallbackVars,
                        const char* fallback) {
  if (sjisSetting.find_first_not_of(" \t") != std::string_view::npos)
    return sjisToUtf8(sjisSetting, Unconvertible::KeepBytes);
  for (const char* var : fallbackVars) {
    const char* value = std::getenv(var);
    if (value && *value) return value; // already the host's own text
  }
  return fallback;
}

std::string quotedHostName(std::string_view sjisName) {
  const std::string name = sjisToUtf8(sjisName, Unconvertible::KeepBytes);
  return shellQuote(name.starts_with('-') ? "./" + name : name);
}

std::string quotedPathWord(std::string_view hostPath) {
  if (hostPath.starts_with('/') || hostPath.starts_with("./")) return shellQuote(hostPath);
  return shellQuote("./" + std::string(hostPath));
}

std::string quotedHostPath(std::string_view dosPath) {
  std::string host;
  if (detail::resolve(dosPath, false, host) != kOk && host.empty())
    host = detail::dosNameToHost(dosPath); // unusable path: pass it on as written
  return quotedPathWord(host);
}

namespace {
// The choice of this process, made again when the directory went away or the environment
// names other candidates.
const ScratchChoice& scratchChoice() {
  static ScratchChoice choice;
  static std::string chosenFrom;
  std::string from;
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* v = std::getenv(var);
    from += std::string(v ? v : "") + '\0';
  }
  if (choice.dir.empty() || from != chosenFrom || !isPrivateDir(choice.dir)) {
    choice = chooseScratchDir();
    chosenFrom = from;
  }
  return choice;
}
} // namespace

std::string privateScratchDir() { return scratchChoice().dir; }

std::string scratchDirWarning() {
  const ScratchChoice& choice = scratchChoice();
  if (choice.tmpdirProblem.empty()) return {};
  const char* tmp = std::getenv("TMPDIR");
  return "TMPDIR (" + std::string(tmp ? tmp : "") + ") は使えません (" + choice.tmpdirProblem + ")。" +
         (choice.dir.empty() ? "作業用のディレクトリを作れません"
                             : "作業用のディレクトリは " + choice.dir + " です");
}

int createExclusiveFile(std::string_view dosPath) {
  std::string host;
  int err = detail::resolve(dosPath, false, host);
  if (err != kOk) return err;
  int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return detail::dosErrorFromErrno(errno, host);
  detail::noteCreated(host);
  ::close(fd);
  return kOk;
}

} // namespace zelk::platform
