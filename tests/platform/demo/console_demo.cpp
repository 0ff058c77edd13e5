// A small program on the real console for the end-to-end tests: draws a title, a list with a
// highlighted row, double-byte and box-drawing text and a key bar; Down / Up scroll the list
// block by one line, every key is shown on row 2, "q" or ESC ends.
//   console_demo [info-file]  writes its pid at start and its CPU time at the end there.
//   console_demo info-file --keys  takes every key, ESC and "q" too, until it is killed (the
//                                   terminal trials of scripts/terminal_keys).
#include "platform/console.h"
#include "platform/sjis.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace zelk::platform;

namespace {

std::string sj(const char* utf8) { return utf8ToSjis(utf8); }

void fillRow(Console& c, int row, std::uint8_t attr) {
  for (int col = 1; col <= kColumns; ++col) c.planes().at(row, col) = attr;
}

void drawLine(Console& c, int row, int n) {
  c.setCursor(row, 1);
  c.setColourCode(7);
  std::string text = "line " + std::to_string(n);
  text.resize(20, ' ');
  text += sj("漢字テスト");
  text.resize(60, ' ');
  c.write(text);
}

} // namespace

int main(int argc, char** argv) {
  std::string error;
  auto console = openConsole(error);
  if (!console) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  if (!console->isInteractive()) {
    console->writeLine("console_demo needs a terminal");
    return 3;
  }
  FILE* info = argc > 1 ? std::fopen(argv[1], "w") : nullptr;
  const bool allKeys = argc > 2 && std::string(argv[2]) == "--keys";
  if (info) {
    std::fprintf(info, "pid %d\n", static_cast<int>(::getpid()));
    std::fflush(info);
  }
  Console& c = *console;
  const int rows = c.rows();
  const int listFirst = 3, listRows = rows - 5, cursorRow = 12;
  c.clear();
  c.setCursorVisible(false);
  c.setColourCode(10); // green reverse
  c.setCursor(1, 1);
  c.write("   CONSOLE DEMO   ");
  c.setColourCode(7);
  c.setCursor(rows - 2, 1);
  c.write(sj("AB┌──┐X ○●■ ｶﾅ ROWS ") + std::to_string(rows));
  int top = 1;
  for (int i = 0; i < listRows; ++i) drawLine(c, listFirst + i, top + i);
  fillRow(c, cursorRow, kAttrWhite | kAttrReverse);
  const char* labels[10] = {"help", "find", "mark", "", "", "sort", "", "", "", "quit"};
  static const int columns[10] = {5, 12, 19, 26, 33, 43, 50, 57, 64, 71};
  for (int i = 0; i < 10; ++i) {
    std::string label = labels[i];
    label.resize(6, ' ');
    c.writeRaw("\x1b[" + std::to_string(rows - 1) + ";" + std::to_string(columns[i]) + "f\x1b[47m" + label +
               "\n\r$");
  }
  c.writeRaw("\x1b[1;1f\x1b[37m\n\r$");

  for (;;) {
    c.setCursor(1, 70);
    c.setColourCode(2);
    c.write(c.timeOfDay());
    const KeyPress press = c.readKeyPress();
    const std::string& key = press.bytes;
    const bool shift = press.shift;
    if (key.empty()) continue;
    if (!allKeys && (key == "q" || key == "\x1b")) break;
    std::string shown = "key";
    for (unsigned char b : key) shown += " " + std::to_string(b);
    shown += shift ? " shift 1" : " shift 0";
    if (info) { // the keys as decoded, for trials on real terminals
      std::fprintf(info, "%s\n", shown.c_str());
      std::fflush(info);
    }
    shown.resize(40, ' ');
    c.setCursor(2, 1);
    c.setColourCode(7);
    c.write(shown);
    fillRow(c, cursorRow, kAttrWhite);
    if (key == std::string("\0P", 2)) { // Down
      ++top;
      c.scrollBlock(listFirst, listRows, true);
      drawLine(c, listFirst + listRows - 1, top + listRows - 1);
    } else if (key == std::string("\0H", 2) && top > 1) { // Up
      --top;
      c.scrollBlock(listFirst, listRows, false);
      drawLine(c, listFirst, top);
    }
    fillRow(c, cursorRow, kAttrWhite | kAttrReverse);
  }
  console.reset();
  if (info) {
    struct rusage ru {};
    ::getrusage(RUSAGE_SELF, &ru);
    const long cpuUs = ru.ru_utime.tv_sec * 1000000L + ru.ru_utime.tv_usec + ru.ru_stime.tv_sec * 1000000L +
                       ru.ru_stime.tv_usec;
    std::fprintf(info, "cpu_us %ld\n", cpuUs);
    std::fclose(info);
  }
  return 0;
}
