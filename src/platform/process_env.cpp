// The environment, shell quoting and private scratch space.
#include "platform/dospath.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/sjis.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {
namespace {

// A directory we may use privately: a real directory (not a link), ours, closed to others.
bool isPrivateDir(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return false;
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
    return false;
  return true;
}

std::string makeScratchDir() {
  std::string uid = std::to_string(static_cast<unsigned long>(::geteuid()));
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/' && isPrivateDir(runtime)) {
    std::string dir = std::string(runtime) + "/zelk";
    ::mkdir(dir.c_str(), 0700);
    if (isPrivateDir(dir))
      return dir;
  }
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp == '/') ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/')
    base.pop_back();
  std::string dir = base + "/zelk-" + uid;
  ::mkdir(dir.c_str(), 0700);
  if (isPrivateDir(dir))
    return dir;
  // Someone else holds the fixed name: take a fresh one for this run.
  std::string tmpl = dir + "-XXXXXX";
  if (::mkdtemp(tmpl.data()) && isPrivateDir(tmpl))
    return tmpl;
  throw std::runtime_error("cannot create a private scratch directory under " + base);
}

} // namespace

std::string getEnv(const char* name) {
  const char* value = std::getenv(name);
  if (!value)
    return std::string();
  return utf8ToSjis(value, Unconvertible::KeepBytes);
}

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

std::string privateScratchDir() {
  static std::string dir;
  if (dir.empty() || !isPrivateDir(dir))
    dir = makeScratchDir();
  return dir;
}

int createExclusiveFile(std::string_view dosPath) {
  std::string host;
  int err = detail::resolve(dosPath, false, host);
  if (err != kOk)
    return err;
  int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0)
    return detail::dosErrorFromErrno(errno, host);
  detail::noteCreated(host);
  ::close(fd);
  return kOk;
}

} // namespace zelk::platform
