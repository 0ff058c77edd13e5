// What the terminal renderer sends: moving the list highlight by one line (block scroll, one
// new line, the two recoloured rows, the clock) against redrawing the whole page.
#include "platform/headless.h"
#include "platform/sjis.h"
#include "platform/terminal_render.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace zelk::platform;

namespace {

// A headless console paired with the renderer under test. Drawing calls change the planes, and
// frame() turns the present planes and cursor into the bytes to send.
class Screen : public HeadlessConsole {
public:
  Screen() : HeadlessConsole(25), renderer(25) {}
  FrameRenderer renderer;
  std::string frame() { return renderer.render(planes(), {cursorRow(), cursorCol(), false, false}); }

protected:
  // Tells the renderer about block scrolls as they happen, so it can send a scroll and need not
  // treat every moved row as changed.
  void onScroll(int first, int n, bool up) override { renderer.noteScroll(first, n, up); }
};

// A list line as the file list shows one: number, name, size, date, description.
std::string listLine(int n) {
  // Static, so the conversion runs once and not in the timed loops.
  static const std::string desc = utf8ToSjis("ゲームの説明ファイル　第二版");
  char head[64];
  std::snprintf(head, sizeof head, "%4d GAME%04d.LZH %7d 26-12-20 ", n, n, 1000 + n * 37);
  std::string line = head + desc;
  // The columns take 35 bytes for numbers up to 9999 and the description 28. Padding to 80 makes a
  // line overwrite the whole row.
  line.resize(80, ' ');
  return line;
}

// Changes attributes only; the text stays.
void paintRow(Screen& s, int row, std::uint8_t attr) {
  for (int col = 1; col <= kColumns; ++col) s.planes().at(row, col) = attr;
}

// Puts entries top to top + 19 on rows 3 to 22 and highlights row 12. The closing frame() takes
// the first full page out of the way, so the loops count only later changes.
void setUp(Screen& s, int& top) {
  s.setColourCode(10);
  s.setCursor(1, 1);
  s.write(utf8ToSjis("   ＺＥＬＫ Version 2.10                "));
  for (int i = 0; i < 20; ++i) {
    s.setColourCode(7);
    s.setCursor(3 + i, 1);
    s.write(listLine(top + i));
  }
  paintRow(s, 12, kAttrWhite | kAttrReverse);
  s.frame();
}

// Takes n as seconds, so 75 gives 12:01:15, and each call with the next n changes the clock text.
void tickClock(Screen& s, int n) {
  char clock[16];
  std::snprintf(clock, sizeof clock, "12:%02d:%02d", (n / 60) % 60, n % 60);
  s.setColourCode(10);
  s.setCursor(1, 32);
  s.write(clock);
}

void BM_HighlightMoveOneLine(benchmark::State& state) {
  Screen s;
  int top = 1;
  setUp(s, top);
  size_t bytes = 0, moves = 0;
  for (auto _ : state) {
    // The highlight goes before the scroll, while the old cursor entry is still on row 12. After
    // it that entry sits on row 11.
    paintRow(s, 12, kAttrWhite);
    s.scrollBlock(3, 20, true);
    ++top;
    s.setColourCode(7);
    // Row 22 is the one the scroll frees. top has already advanced, so the first move writes entry
    // 2 + 19 = 21.
    s.setCursor(22, 1);
    s.write(listLine(top + 19));
    paintRow(s, 12, 6 * 32 + 5); // the new cursor entry carries a download mark
    tickClock(s, static_cast<int>(moves));
    const std::string out = s.frame();
    bytes += out.size();
    ++moves;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_move"] = static_cast<double>(bytes) / static_cast<double>(moves);
}
BENCHMARK(BM_HighlightMoveOneLine);

void BM_PageRedraw(benchmark::State& state) {
  Screen s;
  int top = 1;
  setUp(s, top);
  size_t bytes = 0, pages = 0;
  for (auto _ : state) {
    // A step of a full page gives all 20 rows new entries: 1 to 20 become 21 to 40.
    top += 20;
    for (int i = 0; i < 20; ++i) {
      s.setColourCode(7);
      s.setCursor(3 + i, 1);
      s.write(listLine(top + i));
    }
    // Has to follow the lines, because writing row 12 in colour 7 replaces its attributes.
    paintRow(s, 12, kAttrWhite | kAttrReverse);
    tickClock(s, static_cast<int>(pages));
    const std::string out = s.frame();
    bytes += out.size();
    ++pages;
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes_per_page"] = static_cast<double>(bytes) / static_cast<double>(pages);
}
BENCHMARK(BM_PageRedraw);

} // namespace

BENCHMARK_MAIN();
