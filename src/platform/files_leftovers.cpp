// The temporaries a killed rewrite or run leaves behind, told by their names and removed at the
// next open of the net.
#include "platform/dospath.h"
#include "platform/files.h"
#include "platform/txn.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <unistd.h>

namespace zelk::platform {

namespace {
constexpr std::string_view kTempMark = ".zelk-";

bool alive(long pid) {
  return pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}
} // namespace

std::string detail::tempPrefix(const std::string& hostPath) {
  return joinHost(hostParent(hostPath),
                  "." + hostName(hostPath) + std::string(kTempMark) + std::to_string(::getpid()) + "-");
}

long detail::tempOwner(std::string_view name) {
  const size_t mark = name.rfind(kTempMark);
  if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark < 2) return 0;
  std::string_view rest = name.substr(mark + kTempMark.size());
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || dash + 1 == rest.size()) return 0;
  long pid = 0;
  for (char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (char c : rest.substr(dash + 1))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return 0;
  return pid;
}

bool detail::isTempOf(std::string_view name, std::string_view target) {
  const std::string prefix = "." + std::string(target) + std::string(kTempMark);
  return tempOwner(name) > 0 && name.substr(0, prefix.size()) == prefix;
}

int removeLeftovers(std::string_view dosDir, std::vector<std::string>& removed) {
  std::string host; // "" is the current directory
  if (!dosDir.empty())
    if (int err = resolvePath(dosDir, host); err != kOk) return err == kPathNotFound ? kOk : err;
  return detail::removeDeadTemps(host, removed);
}

int detail::removeDeadTemps(const std::string& host, std::vector<std::string>& removed) {
  // Our temporaries have names that are not plain: the listing the name cache keeps for path
  // lookup holds them, and a directory of 20,000 profiles is not listed twice.
  std::vector<std::string> names;
  if (!detail::cachedOddNames(host, names)) {
    DIR* d = ::opendir(host.empty() ? "." : host.c_str());
    if (d == nullptr)
      return errno == ENOENT || errno == ENOTDIR ? kOk : detail::dosErrorFromErrno(errno, host);
    while (const dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
    ::closedir(d);
  }
  std::vector<std::string> stale;
  for (const std::string& name : names) {
    const long pid = detail::tempOwner(name);
    if (pid > 0 && !alive(pid)) stale.push_back(detail::joinHost(host, name));
  }
  for (const std::string& path : stale) {
    if (::unlink(path.c_str()) != 0) {
      if (errno == ENOENT) continue;
      return detail::dosErrorFromErrno(errno, path);
    }
    detail::noteRemoved(path);
    removed.push_back(path);
  }
  return kOk;
}

} // namespace zelk::platform
