#include "platform/plainconsole.h"
#include "platform/sjis.h"

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace zelk::platform {

std::string localTimeOfDay() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

void localDate(int& year, int& month, int& day) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024.
  year = tm.tm_year + 1900;
  month = tm.tm_mon + 1;
  day = tm.tm_mday;
}

PlainConsole::PlainConsole(Sink sink, ScreenEncoding encoding)
    : Console(25), sink_(std::move(sink)), encoding_(encoding) {
  // A reader that goes away (zelk --cut | head) ends the output, not the run: writes then fail
  // with EPIPE and send() stops there. (Child programs get the default back.)
  if (!sink_) std::signal(SIGPIPE, SIG_IGN);
}

PlainConsole::~PlainConsole() {
  // Unlike flush, the end of the console completes a started line with a newline.
  if (!line_.empty()) line_ += '\n';
  out_ += line_;
  send(out_);
}

void PlainConsole::send(std::string_view sjis) {
  const std::string text = sjisToScreenEncoding(encoding_, sjis);
  if (sink_) {
    sink_(text);
    return;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return; // a closed pipe: nothing more can be shown
    done += static_cast<size_t>(n);
  }
}

void PlainConsole::onLineEnd() {
  // Finished lines are collected and sent in batches (a log cut prints every entry it
  // stores); a batch still goes out within a tenth of a second.
  line_ += '\n';
  out_ += line_;
  line_.clear();
  const auto now = std::chrono::steady_clock::now();
  if (out_.size() >= 16 * 1024 || now - lastSend_ >= std::chrono::milliseconds(100)) {
    send(out_);
    out_.clear();
    lastSend_ = now;
  }
}

void PlainConsole::flush() {
  out_ += line_;
  line_.clear();
  if (out_.empty()) return;
  send(out_);
  out_.clear();
  lastSend_ = std::chrono::steady_clock::now();
}

KeyPress PlainConsole::readKeyPress() {
  flush();
  ::usleep(20 * 1000);
  return {};
}

// Output may be a pipe while a person still sits at the terminal: the bell goes there.
void PlainConsole::beep() {
  if (isatty(STDERR_FILENO)) {
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, "\a", 1); // a lost bell is no fault
  }
}

std::string PlainConsole::timeOfDay() { return localTimeOfDay(); }
void PlainConsole::today(int& year, int& month, int& day) { localDate(year, month, day); }

} // namespace zelk::platform
