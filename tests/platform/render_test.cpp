// The renderer checked against a small terminal emulator: after every frame the emulated
// screen must show exactly the planes, whether the terminal draws East-Asian-ambiguous
// characters one or two columns wide; and the bytes sent stay few.
#include "platform/headless.h"
#include "platform/sjis.h"
#include "platform/terminal_render.h"
#include "support/sjis_literal.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zelk::platform;

namespace {

// Enough of a VT terminal for what the renderer sends: CUP, CHA, CUF, CR, LF, BS, DECSTBM,
// IND, RI, SGR, EL, ED 2, UTF-8 text with wide characters (overwriting half of one blanks the
// other half). Erased and scrolled-in cells take the current colours, reverse included (what
// a terminal shows for an erase under reverse differs; this one makes it visible); -1 is the
// terminal's default colour.
class MiniTerm {
public:
  MiniTerm(int rows, bool ambiguousWide, int cols = kColumns)
      : rows_(rows), cols_(cols), ambiguousWide_(ambiguousWide) {
    clear();
  }

  // The window was resized: what fits stays, new cells show the terminal's default colours.
  void resize(int rows, int cols) {
    std::vector<Cell> grid(static_cast<size_t>(rows * cols));
    for (int r = 0; r < std::min(rows, rows_); ++r)
      for (int c = 0; c < std::min(cols, cols_); ++c) grid[static_cast<size_t>(r * cols + c)] = cell(r, c);
    grid_.swap(grid);
    rows_ = rows;
    cols_ = cols;
    row_ = std::min(row_, rows - 1);
    col_ = std::min(col_, cols - 1);
    top_ = 0;
    bot_ = rows - 1;
  }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  void feed(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
      const auto b = static_cast<unsigned char>(s[i]);
      if (b == 0x1B) {
        i = escape(s, i);
        continue;
      }
      if (b == '\r' || b == '\n' || b == '\b') {
        control(static_cast<char>(b));
        ++i;
        continue;
      }
      ASSERT_GE(b, 0x20) << "control byte " << int(b);
      size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      put(s.substr(i, len));
      i += len;
    }
  }

  struct Cell {
    std::string g = " ";
    int fg = -1, bg = -1;
    bool rev = false;
  };
  const Cell& cell(int r, int c) const { return grid_[static_cast<size_t>(r * cols_ + c)]; }
  int wraps = 0; // text that ran past column 80: the renderer lost its place

private:
  Cell& at(int r, int c) { return grid_[static_cast<size_t>(r * cols_ + c)]; }
  Cell blank() const { return Cell{" ", fg_, bg_, rev_}; }
  void clear() { grid_.assign(static_cast<size_t>(rows_ * cols_), blank()); }

  void control(char b) {
    if (b == '\r')
      col_ = 0;
    else if (b == '\b' && col_ > 0 && !pending_)
      --col_;
    else if (b == '\n') {
      if (row_ == bot_)
        scroll(true);
      else if (row_ < rows_ - 1)
        ++row_;
    }
    pending_ = false;
  }

  size_t escape(const std::string& s, size_t i) {
    if (s[i + 1] == 'D' || s[i + 1] == 'M') {
      const bool down = s[i + 1] == 'M';
      if (!down && row_ == bot_)
        scroll(true);
      else if (down && row_ == top_)
        scroll(false);
      else
        row_ += down ? -1 : 1;
      pending_ = false;
      return i + 2;
    }
    EXPECT_EQ(s[i + 1], '[');
    size_t j = i + 2;
    std::string params;
    while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) params += s[j++];
    const char final = s[j];
    std::vector<int> p;
    int v = 0;
    bool any = false;
    for (char c : params) {
      if (c >= '0' && c <= '9') {
        v = v * 10 + (c - '0');
        any = true;
      } else if (c == ';') {
        p.push_back(v);
        v = 0;
        any = false;
      }
    }
    if (any || !p.empty()) p.push_back(v);
    if (final == 'H') {
      row_ = (p.size() > 0 && p[0] ? p[0] : 1) - 1;
      col_ = (p.size() > 1 && p[1] ? p[1] : 1) - 1;
      pending_ = false;
    } else if (final == 'r') {
      top_ = p.empty() ? 0 : p[0] - 1;
      bot_ = p.size() < 2 ? rows_ - 1 : p[1] - 1;
      row_ = col_ = 0;
      pending_ = false;
    } else if (final == 'G' || final == 'C') {
      const int n = p.empty() || p[0] == 0 ? 1 : p[0];
      col_ = std::min(cols_ - 1, final == 'G' ? n - 1 : col_ + n);
      pending_ = false;
    } else if (final == 'm') {
      if (p.empty()) p.push_back(0);
      for (int x : p) {
        if (x == 0) {
          fg_ = bg_ = -1;
          rev_ = false;
        } else if (x >= 30 && x <= 37)
          fg_ = x - 30;
        else if (x >= 40 && x <= 47)
          bg_ = x - 40;
        else if (x == 39)
          fg_ = -1;
        else if (x == 49)
          bg_ = -1;
        else if (x == 7)
          rev_ = true;
        else if (x == 27)
          rev_ = false;
      }
    } else if (final == 'K') {
      EXPECT_TRUE(p.empty() || p[0] == 0) << "only erase to the end of the line";
      if (at(row_, col_).g.empty() && col_ > 0) at(row_, col_ - 1) = blank(); // right half hit
      for (int k = col_; k < cols_; ++k) at(row_, k) = blank();
      pending_ = false;
    } else if (final == 'J') {
      clear();
    }
    return j + 1;
  }

  void scroll(bool up) {
    for (int k = 0; k < cols_; ++k) {
      if (up) {
        for (int r = top_; r < bot_; ++r) at(r, k) = at(r + 1, k);
        at(bot_, k) = blank();
      } else {
        for (int r = bot_; r > top_; --r) at(r, k) = at(r - 1, k);
        at(top_, k) = blank();
      }
    }
  }

  void put(const std::string& g) {
    const std::uint32_t c = firstCodePoint(g);
    const bool narrow = c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F);
    const int w = narrow ? 1 : isSurelyWide(c) || ambiguousWide_ ? 2 : 1;
    if (pending_ || col_ + w > cols_) {
      ++wraps;
      pending_ = false;
      col_ = 0;
      if (row_ < rows_ - 1) ++row_;
    }
    for (int k = col_; k < col_ + w; ++k) {
      if (at(row_, k).g.empty() && k > 0) at(row_, k - 1) = blank();             // right half hit
      if (k + 1 < cols_ && at(row_, k + 1).g.empty()) at(row_, k + 1) = blank(); // left half hit
    }
    at(row_, col_) = Cell{g, fg_, bg_, rev_};
    if (w == 2) at(row_, col_ + 1) = Cell{"", fg_, bg_, rev_};
    col_ += w;
    if (col_ >= cols_) {
      col_ = cols_ - 1;
      pending_ = true;
    }
  }

  int rows_, cols_;
  bool ambiguousWide_;
  std::vector<Cell> grid_;
  int row_ = 0, col_ = 0, top_ = 0, bot_ = 0;
  bool pending_ = false;
  int fg_ = -1, bg_ = -1;
  bool rev_ = false;
};

// A headless console whose scrolls reach the renderer, as the terminal backend's do.
class RenderedConsole : public HeadlessConsole {
public:
  explicit RenderedConsole(int rows, ScreenEncoding encoding = ScreenEncoding::Utf8)
      : HeadlessConsole(rows), renderer(rows, encoding) {}
  FrameRenderer renderer;
  std::string frame() {
    CursorState cur{cursorRow(), cursorCol(), cursorVisible(), cursorShapeFirst() < 8};
    return renderer.render(planes(), cur);
  }

protected:
  void onScroll(int first, int n, bool up) override { renderer.noteScroll(first, n, up); }
};

constexpr int kAnsiToPc98[8] = {0, 2, 4, 6, 1, 3, 5, 7};
int pc98(int ansi) { return ansi < 0 ? -1 : kAnsiToPc98[ansi]; }

// Every cell of the emulated screen against the planes: the character, the background it
// shows (black, or the colour of a reverse cell) and, where there is a character, the colour
// it is drawn in.
void expectSame(const RenderedConsole& con, const MiniTerm& term, const std::string& step) {
  for (int r = 1; r <= con.rows(); ++r) {
    const std::string bytes = con.rowBytes(r);
    CellKind kinds[kColumns];
    classifyRow(reinterpret_cast<const std::uint8_t*>(bytes.data()), kinds);
    for (int c = 0; c < kColumns; ++c) {
      const auto& cell = term.cell(r - 1, c);
      const std::uint8_t a = con.attrAt(r, c + 1);
      const bool reverse = (a & kAttrVisible) && (a & kAttrReverse);
      const std::string where = step + " row " + std::to_string(r) + " col " + std::to_string(c + 1);
      bool drawn = false;
      if (kinds[c] == CellKind::Trail) {
        EXPECT_TRUE(cell.g.empty() || cell.g == " ") << where;
      } else {
        const auto b = static_cast<unsigned char>(bytes[static_cast<size_t>(c)]);
        drawn = (a & kAttrVisible) &&
                (kinds[c] == CellKind::Lead || (b > 0x20 && b < 0x7F) || (b >= 0xA1 && b <= 0xDF));
        const std::string want =
            drawn ? U8(bytes.substr(static_cast<size_t>(c), kinds[c] == CellKind::Lead ? 2 : 1)) : " ";
        ASSERT_EQ(cell.g, want) << where;
      }
      EXPECT_EQ(pc98(cell.rev ? cell.fg : cell.bg), reverse ? a >> 5 : 0) << where << " background";
      if (drawn) {
        EXPECT_EQ(pc98(cell.rev ? cell.bg : cell.fg), reverse ? 0 : a >> 5) << where << " colour";
      }
    }
  }
  EXPECT_EQ(term.wraps, 0) << step;
}

void fillList(RenderedConsole& c) {
  c.clear();
  c.setColourCode(2); // green (console order)
  c.setCursor(1, 1);
  c.write(SJ("  ＺＥＬＫ  ┌──┐○●■ ｶﾅ 12:00:00"));
  c.setColourCode(7);
  for (int r = 3; r <= 22; ++r) {
    c.setCursor(r, 1);
    c.write(SJ("行") + std::to_string(r) + SJ(" ファイル─→※ abc"));
  }
}

} // namespace

TEST(Render, EmulatedScreenFollowsThePlanes) {
  for (bool ambiguousWide : {false, true}) {
    SCOPED_TRACE(ambiguousWide ? "ambiguous wide" : "ambiguous narrow");
    RenderedConsole c(25);
    MiniTerm term(25, ambiguousWide);
    const auto step = [&](const std::string& name) {
      term.feed(c.frame());
      expectSame(c, term, name);
    };
    fillList(c);
    step("first paint");
    c.planes().at(12, 1) = 0; // touch before the paint below
    for (int col = 1; col <= 80; ++col) c.planes().at(12, col) = kAttrWhite | kAttrReverse;
    step("highlight");
    for (int col = 1; col <= 80; ++col) c.planes().at(12, col) = kAttrWhite;
    c.scrollBlock(3, 20, true);
    c.setCursor(22, 1);
    c.write(SJ("新しい行 ─┼─ end") + std::string(60, ' '));
    c.write("status row below the scrolled block");
    for (int col = 1; col <= 80; ++col) c.planes().at(12, col) = 6 * 32 + 5;
    step("scroll up");
    c.scrollBlock(3, 20, false);
    c.setCursor(3, 1);
    c.write(std::string(80, '-'));
    step("scroll down");
    c.setCursor(5, 2); // trail half of the first character
    c.write("x");
    c.setCursor(6, 3);
    c.write(SJ("●漢")); // shifts the pairing of the rest of the row
    c.setCursor(7, 80);
    c.write(SJ("字")); // wraps to row 8
    step("half overwrites");
    c.setCursor(9, 1);
    c.write("x" + SJ("アイ")); // trail bytes 41h, 43h are letters when alone
    step("pairs");
    c.setCursor(9, 1);
    c.write("\x82"); // a lone lead byte pairs with the cell after it, shifting the row's pairs
    step("pairs shifted");
    // Rows that end in blanks, which may go as erase-to-end-of-line: a row emptied, a text
    // cut short, a reverse row, reverse text before normal blanks, blanks of another colour,
    // hidden cells, an ambiguous-width character just before the blanks.
    const auto paint = [&](int row, int from, int to, std::uint8_t attr) {
      for (int col = from; col <= to; ++col) c.planes().at(row, col) = attr;
    };
    c.setColourCode(7);
    c.setCursor(13, 1);
    c.write(std::string(80, ' '));
    c.setCursor(14, 1);
    c.write("abc" + std::string(77, ' '));
    paint(15, 1, 80, kAttrWhite | kAttrReverse);
    c.setCursor(16, 1);
    c.write("reverse" + std::string(73, ' '));
    paint(16, 1, 10, 6 * 32 + 5);
    c.setCursor(17, 1);
    c.write("blue blanks" + std::string(69, ' '));
    paint(17, 1, 80, 1 * 32 + 1);
    paint(18, 40, 80, 7 * 32 + kAttrReverse); // reverse but hidden
    c.setCursor(19, 1);
    c.write(SJ("丸○") + std::string(76, ' '));
    step("erased ends");
    paint(15, 1, 80, kAttrWhite);
    paint(16, 1, 80, kAttrWhite);
    c.setCursor(19, 5);
    c.write(SJ("■"));
    paint(19, 1, 6, kAttrWhite | kAttrReverse);
    step("reverse back");
    c.setCursor(25, 1);
    c.write(std::string(80, '=')); // the whole screen scrolls
    step("screen scroll");
    c.renderer.invalidate();
    MiniTerm fresh(25, ambiguousWide);
    fresh.feed(c.frame());
    expectSame(c, fresh, "repaint");
  }
}

// A window resized from 100x35 down to 80x25 and up to 120x40: the screen takes the new
// height with its bottom rows at the bottom, and no cell keeps the terminal's own background
// (white in some), beside the 80 columns either.
TEST(Render, ResizedWindowShowsTheScreenAndNoUnpaintedCell) {
  RenderedConsole c(35);
  fillList(c);
  c.setColourCode(7);
  c.setCursor(33, 1);
  c.write("status row");
  c.setColourCode(15); // white reverse
  c.setCursor(34, 5);
  c.write("key bar ");
  for (int col = 1; col <= kColumns; ++col) c.planes().ch(2, col) = '='; // a row without an erase
  MiniTerm term(35, false, 100);
  const auto check = [&](const std::string& step) {
    term.feed(c.frame());
    expectSame(c, term, step);
    for (int r = 0; r < term.rows(); ++r) {
      for (int col = 0; col < term.cols(); ++col) {
        const auto& cell = term.cell(r, col);
        ASSERT_NE(cell.rev ? cell.fg : cell.bg, -1) << step << " unpainted at " << r + 1 << "," << col + 1;
        if (col >= kColumns) {
          ASSERT_EQ(cell.g, " ") << step;
        }
      }
    }
  };
  check("100x35");
  struct Size {
    int cols, rows;
  };
  for (const Size size : {Size{80, 25}, Size{120, 40}}) {
    const std::string step = std::to_string(size.cols) + "x" + std::to_string(size.rows);
    term.resize(size.rows, size.cols);
    c.setCursor(c.rows() - 2, 3); // a prompt on the status row
    c.changeRows(size.rows);      // what the terminal backend does on SIGWINCH
    c.renderer.invalidate();
    check(step);
    EXPECT_EQ(c.cursorRow(), size.rows - 2) << step; // the cursor moved with its row
    EXPECT_EQ(c.rowText(c.rows() - 2).substr(0, 10), "status row") << step;
    EXPECT_EQ(c.rowText(c.rows() - 1).substr(4, 8), "key bar ") << step;
    EXPECT_EQ(c.rowText(22).substr(0, 5), "行22") << step; // the rows from the top stay
  }
  c.scrollBlock(3, 35, true); // a list moves: the line opened beside the 80 columns is black too
  check("120x40 scrolled");
}

TEST(Render, SendsOnlyWhatChanged) {
  RenderedConsole c(25);
  fillList(c);
  c.setCursorVisible(false);
  const std::string first = c.frame();
  EXPECT_EQ(first.rfind("\x1b[0;40m\x1b[r\x1b[H\x1b[2J", 0), 0u); // the terminal's screen is unknown
  EXPECT_FALSE(c.renderer.needsRender(c.planes(), {c.cursorRow(), c.cursorCol(), false, false}));
  EXPECT_EQ(c.frame(), "");

  c.setCursor(1, 31);
  c.setColourCode(2);
  c.write("12:00:01");                         // the clock: one cell changed
  EXPECT_EQ(c.frame(), "\x1b[1;38H\x1b[32m1"); // only the colour changes

  // moving the highlight one line: scroll region, one new line, two recoloured rows
  c.scrollBlock(3, 20, true);
  c.setColourCode(7);
  c.setCursor(22, 1);
  c.write(SJ("行99 ファイル") + std::string(64, ' '));
  for (int col = 1; col <= 80; ++col) {
    c.planes().at(11, col) = kAttrWhite;
    c.planes().at(12, col) = kAttrWhite | kAttrReverse;
  }
  const std::string move = c.frame();
  EXPECT_NE(move.find("\x1b[3;22r"), std::string::npos);
  EXPECT_LT(move.size(), 600u) << move.size();
  // one SGR for a whole row of one colour
  const auto sgrCount = [](const std::string& out) {
    size_t n = 0;
    for (size_t p = out.find("\x1b["); p != std::string::npos; p = out.find("\x1b[", p + 1)) {
      const size_t end = out.find_first_not_of("0123456789;", p + 2);
      n += end != std::string::npos && out[end] == 'm';
    }
    return n;
  };
  EXPECT_LE(sgrCount(move), 5u);

  // The highlight leaves row 12: its text once (the ambiguous ─→※ with their explicit moves)
  // and an erase, not 80 cells.
  for (int col = 1; col <= 80; ++col) c.planes().at(12, col) = kAttrWhite;
  const std::string back = c.frame();
  EXPECT_NE(back.find("\x1b[K"), std::string::npos) << back;
  EXPECT_LT(back.size(), 70u) << back.size();
  EXPECT_LE(sgrCount(back), 1u) << back;
}

TEST(Render, CursorShapeAndVisibilityOnlyOnChange) {
  RenderedConsole c(25);
  c.setCursor(2, 10);
  c.setCursorShape(12, 14);
  std::string out = c.frame();
  EXPECT_NE(out.find("\x1b[4 q"), std::string::npos);
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
  EXPECT_EQ(c.frame(), "");
  c.setCursorShape(0, 14);
  c.setCursor(2, 11);
  EXPECT_EQ(c.frame(), "\x1b[C\x1b[2 q");
  c.setCursorVisible(false);
  EXPECT_EQ(c.frame(), "\x1b[?25l");
}

TEST(Render, Pc98RulePiecesShowAsLines) {
  RenderedConsole c(25);
  c.setCursor(5, 1);
  c.write("\x86\xAB\x86\xAA");
  const std::string out = c.frame();
  EXPECT_EQ(out.find("\xE3\x80\x93"), std::string::npos); // not the geta mark
  size_t first = out.find("\xE2\x94\x80");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(out.find("\xE2\x94\x80", first + 3), std::string::npos);
}

// Under a Shift-JIS or EUC-JP locale the screen goes out in that encoding, cell for cell as in
// UTF-8: the emulated terminal (fed what a converting terminal makes of the bytes) shows the
// planes; what EUC-JP lacks is the geta mark, two cells wide.
TEST(Render, ScreenInTheLocalesEncoding) {
  struct Case {
    ScreenEncoding encoding;
    std::function<std::string(const std::string&)> toUtf8;
  };
  const Case cases[] = {
      {ScreenEncoding::ShiftJis, [](const std::string& s) { return sjisToUtf8(s); }},
      {ScreenEncoding::EucJp,
       [](const std::string& s) {
         std::string utf8;
         size_t bad = 0;
         EXPECT_TRUE(codesetToUtf8("EUC-JP", s, utf8, bad)) << bad;
         return utf8;
       }},
  };
  for (const Case& c : cases) {
    RenderedConsole con(25, c.encoding);
    MiniTerm term(25, false);
    fillList(con);
    const std::string out = con.frame();
    EXPECT_EQ(out.find("\xE3\x80"), std::string::npos) << "no UTF-8";
    term.feed(c.toUtf8(out));
    expectSame(con, term, "first paint");
    con.setCursor(2, 1);
    con.write(SJ("①髙"));
    term.feed(c.toUtf8(con.frame()));
    if (c.encoding == ScreenEncoding::ShiftJis) {
      expectSame(con, term, "NEC and IBM characters");
    } else {
      EXPECT_EQ(term.cell(1, 0).g, "〓");
      EXPECT_EQ(term.cell(1, 2).g, "〓");
      EXPECT_EQ(term.cell(1, 4).g, " ");
    }
  }
}

TEST(Render, ScreenEncodingFollowsTheLocale) {
  struct Case {
    const char* lang;
    ScreenEncoding encoding;
  };
  const Case cases[] = {
      {"ja_JP.SJIS", ScreenEncoding::ShiftJis},   {"ja_JP.CP932", ScreenEncoding::ShiftJis},
      {"ja_JP.eucJP", ScreenEncoding::EucJp},     {"ja_JP.ujis", ScreenEncoding::EucJp},
      {"ja_JP.UTF-8", ScreenEncoding::Utf8},      {"C", ScreenEncoding::Utf8},
      {"de_DE.ISO-8859-1", ScreenEncoding::Utf8},
  };
  for (const Case& c : cases) {
    zelk::testsupport::ScopedEnv env{
        {"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}, {"LANG", std::string(c.lang)}};
    EXPECT_EQ(screenEncodingOfLocale(), c.encoding) << c.lang;
  }
}
