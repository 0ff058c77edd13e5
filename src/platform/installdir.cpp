/*
 * Tests up to two build-time candidates in order, the one built from the executable's own path
 * first, and converts the first real directory to DOS form.
 */
#include "platform/installdir.h"
#include "platform/dospath.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk::platform {

namespace {

bool isHostDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string runningProgramDir() {
  char buf[PATH_MAX];
  // readlink writes no terminating NUL, so n alone sets the string's length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return detail::hostParent(std::string(buf, static_cast<size_t>(n)));
}

} // namespace

std::string installedDataDir() {
  std::string dir;
#if defined(ZELK_DATA_FROM_BINDIR)
  if (const std::string bin = runningProgramDir(); !bin.empty()) dir = bin + "/" + ZELK_DATA_FROM_BINDIR;
#endif
#if defined(ZELK_DATA_DIR)
  // An empty dir, as after a failed readlink, also lands here.
  if (!isHostDirectory(dir)) dir = ZELK_DATA_DIR;
#endif
  if (!isHostDirectory(dir)) return "";
  return detail::hostNameToDos(dir) + "/";
}

} // namespace zelk::platform
