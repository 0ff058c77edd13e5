// Running a child program with the terminal handed over.
#include "platform/console.h"
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace zelk::platform {

int runCommand(Console& console, std::string_view hostCommandLine, const ChildScreen& screen) {
  const std::string command(hostCommandLine);
  const char* shellEnv = std::getenv("SHELL");
  const std::string shell = shellEnv && *shellEnv ? shellEnv : "/bin/sh";

  console.suspend();
  // The child starts on a clean screen, not under what the terminal showed before zelk.
  console.clearWhileSuspended();
  if (!screen.before.empty()) console.showWhileSuspended(screen.before);
  // As system() does: the child takes Ctrl+C and Ctrl+\, the waiting parent ignores them.
  struct sigaction ignore = {};
  struct sigaction oldInt = {};
  struct sigaction oldQuit = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);

  int status = -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGQUIT, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL); // a batch zelk ignores it; an ignored signal would stay so
    if (command.empty()) {
      ::execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    } else {
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    }
    ::_exit(127);
  }
  if (pid > 0) {
    int raw = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &raw, 0);
    } while (r < 0 && errno == EINTR);
    if (r == pid) status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
  }
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  if (!screen.pausePrompt.empty()) {
    if (screen.pauseRow > 0)
      console.showAtWhileSuspended(screen.pauseRow, screen.pauseColumn, screen.pausePrompt);
    else
      console.showWhileSuspended(screen.pausePrompt);
    console.waitKeyWhileSuspended();
  }
  console.resume();
  return status;
}

} // namespace zelk::platform
