// The full-screen terminal backend: raw mode and the alternate screen, the renderer, the key
// decoder, SHIFT, and putting the terminal back on every way out.
#include "platform/console.h"
#include "platform/keyinput.h"
#include "platform/plainconsole.h"
#include "platform/scratch.h"
#include "platform/sjis.h"
#include "platform/terminal.h"
#include "platform/terminal_render.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/tiocl.h>
#endif

namespace zelk::platform {

namespace {

constexpr int kCupIndex = 10; // cursor_address among the terminfo strings

int le16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

// cup in one compiled terminfo entry (the 16-bit and the 32-bit number formats).
CursorAddressing entryHasCup(const std::string& b) {
  if (b.size() < 12) return CursorAddressing::Unknown;
  const int magic = le16(b, 0);
  if (magic != 0432 && magic != 01036) return CursorAddressing::Unknown;
  const size_t numberBytes = magic == 01036 ? 4 : 2;
  const size_t names = static_cast<size_t>(le16(b, 2)), bools = static_cast<size_t>(le16(b, 4));
  const size_t numbers = static_cast<size_t>(le16(b, 6)), strings = static_cast<size_t>(le16(b, 8));
  size_t at = 12 + names + bools;
  at += at % 2; // numbers start on an even byte
  at += numbers * numberBytes;
  if (strings <= kCupIndex) return CursorAddressing::No;
  at += kCupIndex * 2;
  if (at + 2 > b.size()) return CursorAddressing::Unknown;
  const int offset = le16(b, at);
  return offset >= 0xFFFE ? CursorAddressing::No : CursorAddressing::Yes; // absent or cancelled
}

} // namespace

CursorAddressing terminfoCursorAddressing(std::string_view term, const std::vector<std::string>& dirs) {
  if (term.empty() || term.find('/') != std::string_view::npos || term == "." || term == "..")
    return CursorAddressing::Unknown;
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
  for (const std::string& dir : dirs) {
    if (dir.empty()) continue;
    for (const std::string& letter : {std::string(1, term[0]), std::string(hex)}) {
      std::ifstream in(dir + "/" + letter + "/" + std::string(term), std::ios::binary);
      if (!in) continue;
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const CursorAddressing a = entryHasCup(bytes);
      if (a != CursorAddressing::Unknown) return a;
    }
  }
  return CursorAddressing::Unknown;
}

std::vector<std::string> terminfoDirs() {
  std::vector<std::string> dirs;
  if (const char* t = std::getenv("TERMINFO"); t && *t) dirs.emplace_back(t);
  if (const char* h = std::getenv("HOME"); h && *h) dirs.push_back(std::string(h) + "/.terminfo");
  const std::vector<std::string> system{"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                                        "/usr/lib/terminfo"};
  if (const char* list = std::getenv("TERMINFO_DIRS"); list && *list) {
    std::string_view rest(list);
    for (;;) {
      const size_t colon = rest.find(':');
      const std::string_view part = rest.substr(0, colon);
      if (part.empty())
        dirs.insert(dirs.end(), system.begin(), system.end()); // "" = the default places
      else
        dirs.emplace_back(part);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  dirs.insert(dirs.end(), system.begin(), system.end());
  return dirs;
}

std::string cursorAddressingRefusal(std::string_view term, const std::vector<std::string>& dirs) {
  if (term.empty()) return "端末の種類 (TERM) が設定されていないため、全画面を表示できません。";
  const std::string named = "端末 TERM=" + std::string(term);
  if (term == "dumb" || terminfoCursorAddressing(term, dirs) == CursorAddressing::No)
    return named + " はカーソル位置を指定できないため、全画面を表示できません。";
  return "";
}

std::vector<std::string> tooSmallLines(int cols, int rows, int needRows) {
  return {"端末が小さすぎます。",
          "今 " + std::to_string(cols) + "x" + std::to_string(rows) + "、必要 " + std::to_string(kColumns) +
              "x" + std::to_string(needRows) + " 以上。",
          "広げると画面に戻ります。"};
}

namespace {

// kitty keyboard protocol flags: disambiguate 1, report event types 2, all keys as escape
// codes 8 (needed for SHIFT's own press and release), associated text 16.
constexpr const char* kEnterModes = "\x1b[?1049h\x1b[>27u\x1b[?7l";
// Pop the keyboard flags, colours, cursor, margins, wrapping back on, leave the alternate screen.
constexpr char kLeaveModes[] = "\x1b[<u\x1b[0m\x1b[?25h\x1b[0 q\x1b[r\x1b[?7h\x1b[?1049l";

// An empty poll sleeps this long: an idle loop costs no CPU, a key still wakes it at once, and
// the clock on row 1 stays within a twentieth of a second.
constexpr int kIdleWaitMs = 50;

// State the signal handlers and restoreTerminal() need: plain data only.
struct termios g_saved;
volatile std::sig_atomic_t g_active = 0;
volatile std::sig_atomic_t g_resized = 0;
int g_inFd = STDIN_FILENO, g_outFd = STDOUT_FILENO;
bool g_handlersInstalled = false;

void writeAll(int fd, const char* data, size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(fd, data, len);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    len -= static_cast<size_t>(n);
  }
}

void leaveTerminal() {
  if (!g_active) return;
  g_active = 0;
  writeAll(g_outFd, kLeaveModes, sizeof kLeaveModes - 1);
  ::tcsetattr(g_inFd, TCSADRAIN, &g_saved);
}

extern "C" void onFatalSignal(int sig) {
  leaveTerminal();      // write() and tcsetattr() are async-signal-safe
  removeScratchNames(); // and unlink()
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

extern "C" void onResize(int) { g_resized = 1; }

void installHandlers() {
  if (g_handlersInstalled) return;
  g_handlersInstalled = true;
  struct sigaction sa {};
  sa.sa_handler = onFatalSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
  struct sigaction wa {};
  wa.sa_handler = onResize;
  sigemptyset(&wa.sa_mask);
  wa.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &wa, nullptr);
  std::atexit([] { leaveTerminal(); });
}

bool terminalSize(int fd, int& rows, int& cols) {
  struct winsize ws {};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  cols = ws.ws_col;
  return true;
}

class TerminalConsole final : public Console {
public:
  TerminalConsole(int rows, bool linuxConsole)
      : Console(rows), renderer_(rows, screenEncodingOfLocale()), linuxConsole_(linuxConsole) {
    ::tcgetattr(g_inFd, &g_saved);
    installHandlers();
    enter();
  }
  ~TerminalConsole() override { leaveTerminal(); }

  KeyPress readKeyPress() override {
    flush();
    if (tooSmall_) {
      // Keys wait in the decoder until the screen can be seen again.
      input_.wait(kIdleWaitMs);
      interruptIfAsked();
      return {};
    }
    KeyPress key = input_.next(kIdleWaitMs);
    interruptIfAsked();
    // The Linux console sends no SHIFT with most keys; its shift state is read as the key is.
    if (!key.bytes.empty() && !key.shift) key.shift = linuxConsoleShift();
    return key;
  }

  bool shiftHeld() override {
    if (tooSmall_) return false;
    const std::optional<bool> held = input_.shiftHeld();
    interruptIfAsked();
    return held ? *held : linuxConsoleShift();
  }

  void beep() override { writeAll(g_outFd, "\a", 1); }

  void flush() override {
    if (!g_active) return;
    if (g_resized) {
      g_resized = 0;
      renderer_.invalidate();
      checkSize();
    }
    if (tooSmall_) return;
    const CursorState cursor{cursorRow_, cursorCol_, cursorVisible_, shapeFirst_ < 8};
    if (!renderer_.needsRender(planes_, cursor)) return;
    const std::string out = renderer_.render(planes_, cursor);
    writeAll(g_outFd, out.data(), out.size());
  }

  std::string timeOfDay() override { return localTimeOfDay(); }
  void today(int& year, int& month, int& day) override { localDate(year, month, day); }

  void suspend() override {
    flush();
    leaveTerminal();
  }
  void resume() override {
    ::tcgetattr(g_inFd, &g_saved); // the child may have changed the cooked modes
    enter();
    renderer_.invalidate();
    checkSize(); // the terminal may have been resized while the child had it
  }
  bool isInteractive() const override { return true; }

  void showWhileSuspended(std::string_view sjisLine) override {
    const std::string line = renderer_.encodeText(sjisLine) + "\r\n";
    writeAll(g_outFd, line.data(), line.size());
  }

  void showAtWhileSuspended(int row, int col, std::string_view sjisText) override {
    const std::string text =
        "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H" + renderer_.encodeText(sjisText);
    writeAll(g_outFd, text.data(), text.size());
  }

  void clearWhileSuspended() override {
    static const char kClear[] = "\x1b[H\x1b[2J";
    writeAll(g_outFd, kClear, sizeof kClear - 1);
  }

  void waitKeyWhileSuspended() override {
    // The terminal is in the user's modes now: take one key without echo, then give the modes
    // back as they were.
    struct termios cooked {};
    if (::tcgetattr(g_inFd, &cooked) != 0) return;
    struct termios once = cooked;
    once.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    once.c_cc[VMIN] = 1;
    once.c_cc[VTIME] = 0;
    ::tcsetattr(g_inFd, TCSANOW, &once);
    // Keys typed while the child ran must not answer the pause.
    ::tcflush(g_inFd, TCIFLUSH);
    char buf[64];
    ssize_t n;
    do {
      n = ::read(g_inFd, buf, sizeof buf);
    } while (n < 0 && errno == EINTR);
    // The rest of an escape sequence arrives at once; don't let it become keys later.
    ::tcflush(g_inFd, TCIFLUSH);
    ::tcsetattr(g_inFd, TCSANOW, &cooked);
  }

protected:
  void onScroll(int firstRow, int n, bool up) override { renderer_.noteScroll(firstRow, n, up); }

private:
  // The screen takes the terminal's height again (the program lays its screens out anew). A
  // terminal below the minimum would show it clipped: it gets a message instead, drawn for its
  // present size, until it is large enough again (then the renderer repaints all).
  void checkSize() {
    int rows = 0, cols = 0;
    if (!terminalSize(g_outFd, rows, cols)) return;
    tooSmall_ = rows < kMinRows || cols < kColumns;
    if (!tooSmall_) {
      changeRows(rows);
      return;
    }
    std::string out = "\x1b[0m\x1b[?25l\x1b[r\x1b[H\x1b[2J";
    for (const std::string& line : tooSmallLines(cols, rows, kMinRows))
      out += renderer_.encodeText(utf8ToSjis(line, Unconvertible::Replace)) + "\r\n";
    writeAll(g_outFd, out.data(), out.size());
  }

  void enter() {
    struct termios raw = g_saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // ISIG stays on: Ctrl+C ends the program (the handler restores the terminal first).
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
#ifdef _POSIX_VDISABLE
    raw.c_cc[VSUSP] = _POSIX_VDISABLE; // a stopped program would leave the terminal raw
#endif
    ::tcsetattr(g_inFd, TCSADRAIN, &raw);
    writeAll(g_outFd, kEnterModes, std::strlen(kEnterModes));
    g_active = 1;
    input_.restartClock();
  }

  // What the terminal sent, waiting up to wait_ms for the first byte.
  static std::string readInput(int wait_ms) {
    struct pollfd pfd {
      g_inFd, POLLIN, 0
    };
    if (::poll(&pfd, 1, wait_ms) <= 0 || !(pfd.revents & POLLIN)) return {};
    char buf[256];
    const ssize_t n = ::read(g_inFd, buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }

  void interruptIfAsked() {
    if (input_.takeInterrupt()) std::raise(SIGINT); // kitty sends Ctrl+C as a key
  }

  bool linuxConsoleShift() const {
#if defined(__linux__)
    if (linuxConsole_) {
      char arg = TIOCL_GETSHIFTSTATE;
      if (::ioctl(g_inFd, TIOCLINUX, &arg) == 0) return arg & 1;
    }
#endif
    return false;
  }

  FrameRenderer renderer_;
  KeyInput input_{readInput};
  bool linuxConsole_;
  bool tooSmall_ = false;
};

} // namespace

std::unique_ptr<Console> openConsole(std::string& error, bool plainOnly) {
  error.clear();
  if (plainOnly || !::isatty(STDOUT_FILENO) || !::isatty(STDIN_FILENO))
    return std::make_unique<PlainConsole>();
  int rows = 0, cols = 0;
  if (!terminalSize(STDOUT_FILENO, rows, cols)) {
    rows = 25;
    cols = 80;
  }
  const char* term = std::getenv("TERM");
  error = cursorAddressingRefusal(term ? term : "", terminfoDirs());
  if (!error.empty()) return nullptr;
  if (rows < kMinRows || cols < kColumns) {
    const std::vector<std::string> lines = tooSmallLines(cols, rows, kMinRows);
    error = lines[0] + lines[1];
    return nullptr;
  }
  g_inFd = STDIN_FILENO;
  g_outFd = STDOUT_FILENO;
  const bool linuxConsole = term && std::strcmp(term, "linux") == 0;
  return std::make_unique<TerminalConsole>(rows, linuxConsole);
}

void restoreTerminal() { leaveTerminal(); }

} // namespace zelk::platform
