// One table of navigation cases run against every list screen: each screen is driven through
// the headless console over records that carry "#nnn" in their text, so that the record on
// every row can be read back whatever the screen draws around it.
#include "fixture.h"

#include "filelist/filelist.h"
#include "members/boardlist.h"
#include "members/members.h"
#include "pads/pads.h"
#include "pads/repost.h"
#include "startup/startup.h"

#include <algorithm>
#include <functional>
#include <map>

namespace zelk::test {
namespace {

// "#" and n with at least three digits ("#007").
std::string tag(int n) {
  const std::string digits = std::to_string(n);
  return "#" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

std::string repeat(const std::string& key, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += key;
  return out;
}

class Navigation : public BrowserTest {
public:
  // For the screens' set-up in the case table.
  using BrowserTest::ctx;
  using BrowserTest::dir;
  using BrowserTest::writeFile;

  // The record whose tag the row shows; 0 for a row without one.
  int recordOn(int r) const {
    std::string text = row(r);
    size_t at = text.find('#');
    if (at == std::string::npos || at + 4 > text.size()) return 0;
    return std::stoi(text.substr(at + 1, 3));
  }

  void runUntilDry(const std::function<void()>& screen, const std::string& keys) {
    con.type(keys);
    EXPECT_THROW(screen(), platform::KeyScriptExhausted);
  }
};

// How a screen's navigation is meant to behave, and how to show it over n tagged records.
struct ScreenCase {
  const char* name;
  bool pageKeys;                                // Right/Left and page forward/back move by a page
  bool shiftDouble;                             // SHIFT+Up/Down move two records
  bool bigJumps;                                // SHIFT: Right/Left by 50, page forward/back by 100
  std::vector<std::string> firstKeys, lastKeys; // as typed
  bool marks;                                   // TAB marks the cursor entry for download (shown yellow)
  int records;                                  // how many the screen is shown with
  // Writes the records and returns the screen to run and the keys that bring it to record 1.
  std::function<std::pair<std::function<void()>, std::string>(Navigation&, int n)> open;
};

// ---- The screens ---------------------------------------------------------------------------

// Repost of ABC.LZH: first the net list, then the target's board list.
void repostAbc(Context& ctx) {
  pads::Repost(ctx, "ABC.LZH", pads::UploadForm::Bracket, entryLine(1, "ABC", "LZH", 4));
}

std::string entryLines(int n) {
  std::string bytes;
  for (int i = 1; i <= n; ++i)
    bytes += entryLine(i, "F" + std::to_string(i), "LZH", 100L * i, "ABC00001", tag(i));
  return bytes;
}

std::string boardRecords(int n, bool message) {
  std::string bytes;
  for (int i = 1; i <= n; ++i) {
    std::string number = std::to_string(i % 1000);
    number = std::string(3 - number.size(), ' ') + number;
    const std::string name = "B" + std::to_string(i);
    bytes += message ? netdb::BoardRecord::makeMessageBoard("<" + name + ">", number, tag(i)).bytes()
                     : netdb::BoardRecord::makeFileBoard(name, number, tag(i)).bytes();
  }
  return bytes;
}

void setNets(Context& ctx, int n) {
  ctx.netCount = n;
  for (int i = 1; i <= n; ++i) ctx.nets[static_cast<size_t>(i)] = {"N" + std::to_string(i), "Net " + tag(i)};
}

const std::vector<ScreenCase>& screens() {
  using Opened = std::pair<std::function<void()>, std::string>;
  static const std::vector<ScreenCase> all = {
      {"board list",
       true,
       true,
       true,
       {"r", "t", "<S-F8>"},
       {"e", "<S-F9>"},
       true,
       130,
       [](Navigation& t, int n) -> Opened {
         t.writeFile("ABC0012.QMV", entryLines(n));
         t.writeFile("ZELK.FBD", netdb::BoardRecord::makeFileBoard("TOOLS", " 12", "Tools").bytes());
         Context& ctx = t.ctx;
         return {[&ctx] { browser::MainBrowser(ctx); }, ""};
       }},
      {"file list",
       true,
       true,
       true,
       {"r", "t", "<S-F8>"},
       {"e", "<S-F9>"},
       true,
       130,
       [](Navigation& t, int n) -> Opened {
         std::string bytes;
         const std::string board = netdb::BoardRecord::makeFileBoard("TOOLS", " 12", "Tools").bytes();
         const std::string lines = entryLines(n);
         for (int i = 0; i < n; ++i) bytes += board + lines.substr(static_cast<size_t>(i) * 80, 80);
         t.writeFile("newfiles.zek", bytes);
         Context& ctx = t.ctx;
         return {[&ctx] { filelist::FileListBrowser(ctx); }, ""};
       }},
      {"file-board list",
       true,
       true,
       false,
       {"r", "t", "<S-F8>"},
       {"e", "<S-F9>"},
       false,
       130,
       [](Navigation& t, int n) -> Opened {
         t.writeFile("ZELK.FBD", boardRecords(n, false));
         Context& ctx = t.ctx;
         ctx.cursors.boardList = 1;
         return {[&ctx, d = (t.dir.string() + "/")] {
                   platform::File fbd;
                   EXPECT_EQ(fbd.open(d + "ZELK.FBD", platform::OpenMode::Random, netdb::kBoardRecordLength),
                             0);
                   members::FileBoardListScreen(ctx, fbd);
                 },
                 ""};
       }},
      {"net menu",
       false,
       false,
       false,
       {"r", "t"},
       {"e"},
       false,
       30,
       [](Navigation& t, int n) -> Opened {
         Context& ctx = t.ctx;
         setNets(ctx, n);
         ctx.cursors.netMenu = 1;
         return {[&ctx] { SelectNet(ctx); }, ""};
       }},
      {"ID table",
       true,
       true,
       true,
       {},
       {},
       false,
       130,
       [](Navigation& t, int n) -> Opened {
         std::string vid;
         for (int i = 1; i <= n; ++i) vid += netdb::HandleRecord::fromHandle(tag(i)).bytes();
         t.writeFile("ZELK.VID", vid);
         Context& ctx = t.ctx;
         ctx.cursors.idTable = 1;
         return {[&ctx] { BrowseIds(ctx, IdBrowseMode::SearchId); }, ""};
       }},
      {"mail titles",
       true,
       true,
       true,
       {},
       {},
       false,
       130,
       [](Navigation& t, int n) -> Opened {
         Context& ctx = t.ctx;
         const std::string d = t.dir.string() + "/";
         std::filesystem::create_directories(d + "mail");
         std::filesystem::create_directories(d + "tmp");
         ctx.settings.MAIL_DIR = d + "mail/";
         ctx.tempDir = d + "tmp/";
         ctx.composeFile = ctx.tempDir + "ZELKtext.tmp";
         std::string log;
         for (int i = 1; i <= n; ++i) {
           std::string header = "Mail          (12/20 10:00)";
           header += std::string(52 - header.size(), ' ') + "ABC00001 Neo";
           log += header + "\r\nTitle       : " + tag(i) + "\r\ntext\r\n";
         }
         t.writeFile("mail/ABC00001.ML", log);
         t.writeFile("ZELK.VID", std::string(3 * 18, ' '));
         ctx.cursors.idTable = 2; // ABC00001
         // The partner, the title list from the mail shown, then up to the first title.
         return {[&ctx] { MailBoxViewer(ctx); }, "<Enter><Enter>" + repeat("<Up>", n)};
       }},
      {"message-board chooser",
       true,
       false,
       false,
       {"r", "t"},
       {"e"},
       false,
       130,
       [](Navigation& t, int n) -> Opened {
         t.writeFile("ZELK.MBD", boardRecords(n, true));
         Context& ctx = t.ctx;
         ctx.cursors.messageBoard = 1;
         return {[&ctx] { pads::ChooseMessageBoard(ctx, false); }, ""};
       }},
      {"repost net list",
       false,
       false,
       false,
       {"r"},
       {"e"},
       false,
       30,
       [](Navigation& t, int n) -> Opened {
         Context& ctx = t.ctx;
         setNets(ctx, n);
         const std::string d = t.dir.string() + "/";
         t.writeFile("up/ABC.LZH", "data");
         ctx.settings.UP_DIR = d + "up";
         ctx.settings.DOWN_DIR = d + "up";
         return {[&ctx] { repostAbc(ctx); }, ""};
       }},
      {"repost board list",
       true,
       true,
       false,
       {"r", "<S-F8>"},
       {"e", "<S-F9>"},
       false,
       130,
       [](Navigation& t, int n) -> Opened {
         Context& ctx = t.ctx;
         setNets(ctx, 2);
         const std::string d = t.dir.string() + "/";
         t.writeFile("up/ABC.LZH", "data");
         t.writeFile("ZELK.CFG", "CFG_START_N1\r\nMAKE_DIR\r\n" + d + "b\r\nCFG_END_N1\r\n");
         t.writeFile("b/ZELK.FBD", boardRecords(n, false));
         ctx.configDir = d;
         ctx.settings.UP_DIR = ctx.settings.DOWN_DIR = d + "up";
         // The first net is the target.
         return {[&ctx] { repostAbc(ctx); }, "<Enter>"};
       }},
  };
  return all;
}

// ---- The navigation table ------------------------------------------------------------------

// One navigation: from a record, the keys, where the cursor is to be.
struct Move {
  std::string what;
  int from;
  std::string keys;
  int to;
};

std::vector<Move> movesFor(const ScreenCase& s, int rows) {
  const int n = s.records, page = rows;
  std::vector<Move> m = {
      {"Down", 1, "<Down>", 2},
      {"Up refused at the first", 1, "<Up>", 1},
      {"Up", 5, "<Up>", 4},
      {"Down refused at the last", n, "<Down>", n},
      {"SHIFT+Down", 1, "<S><Down>", s.shiftDouble ? 3 : 2},
      {"SHIFT+Up", 5, "<S><Up>", s.shiftDouble ? 3 : 4},
      {"SHIFT+Up stops at the first", 2, "<S><Up>", 1},
      {"SHIFT+Down stops at the last", n - 1, "<S><Down>", n},
  };
  auto paged = [&](int from, int delta) { return s.pageKeys ? from + delta : from; };
  for (const char* fwd : {"<Right>", "<PgDn>"}) {
    m.push_back({std::string(fwd) + " a page", 1, fwd, paged(1, page)});
    m.push_back({std::string(fwd) + " refused past the end", n - page + 1, fwd, n - page + 1});
    m.push_back({std::string(fwd) + " to the last", n - page, fwd, paged(n - page, page)});
  }
  for (const char* back : {"<Left>", "<PgUp>"}) {
    m.push_back({std::string(back) + " a page", page + 1, back, paged(page + 1, -page)});
    m.push_back({std::string(back) + " refused before the first", page, back, page});
  }
  if (s.pageKeys) {
    // With SHIFT: 50 for Right/Left, 100 for page forward/back where the screen has it.
    const int side = s.bigJumps ? 50 : page, far = s.bigJumps ? 100 : page;
    m.push_back({"SHIFT+Right", 1, "<S><Right>", 1 + side});
    m.push_back({"SHIFT+Right refused", n - side + 1, "<S><Right>", n - side + 1});
    m.push_back({"SHIFT+Left", side + 1, "<S><Left>", 1});
    m.push_back({"SHIFT+Left refused", side, "<S><Left>", side});
    m.push_back({"SHIFT+PgDn", 1, "<S><PgDn>", 1 + far});
    m.push_back({"SHIFT+PgDn refused", n - far + 1, "<S><PgDn>", n - far + 1});
    m.push_back({"SHIFT+PgUp", far + 1, "<S><PgUp>", 1});
    m.push_back({"SHIFT+PgUp refused", far, "<S><PgUp>", far});
  }
  for (const std::string& key : s.firstKeys) m.push_back({"first by " + key, 7, key, 1});
  for (const std::string& key : s.lastKeys) m.push_back({"last by " + key, 7, key, n});
  // The jump keys some list has are no jump keys where the screen does not list them.
  for (const std::string key : {"r", "t", "e", "<S-F8>", "<S-F9>"}) {
    auto listed = [&](const std::vector<std::string>& keys) {
      return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    if (!listed(s.firstKeys) && !listed(s.lastKeys)) m.push_back({"no jump by " + key, 7, key, 7});
  }
  return m;
}

// Keys that bring the cursor from record 1 to record r.
std::string downTo(int r) { return repeat("<Down>", r - 1); }

struct NavigationTable : Navigation {
  void runScreen(const ScreenCase& s, const std::string& keys) {
    std::fill(ctx.listMarks.begin(), ctx.listMarks.end(), 0);
    ctx.downloadTotal = 0;
    auto [screen, enter] = s.open(*this, s.records);
    runUntilDry(screen, enter + keys);
  }
  // The page around the cursor: every list row shows its record, or none beyond the ends.
  void expectPage(int cursor, int n) {
    for (int r = 3; r <= scr.ScreenRows - 3; ++r) {
      int want = cursor + (r - Screen::CursorRow);
      EXPECT_EQ(recordOn(r), want >= 1 && want <= n ? want : 0) << "row " << r;
    }
  }
  bool reversed(int r) const { return reverseAt(r, 1); }
};

TEST_F(NavigationTable, EveryListScreenMovesByTheSameRules) {
  for (const ScreenCase& s : screens()) {
    for (const Move& m : movesFor(s, scr.ListRows)) {
      SCOPED_TRACE(std::string(s.name) + ": " + m.what);
      runScreen(s, downTo(m.from) + m.keys);
      EXPECT_EQ(recordOn(Screen::CursorRow), m.to);
      expectPage(m.to, s.records);
      EXPECT_TRUE(reversed(Screen::CursorRow));
    }
  }
}

// The row the cursor leaves is painted normal again, in the colour of its record: white, or
// yellow for an entry marked for download.
TEST_F(NavigationTable, TheRowTheCursorLeavesKeepsItsColour) {
  for (const ScreenCase& s : screens()) {
    for (bool marked : {false, true}) {
      if (marked && !s.marks) continue;
      const std::string mark = marked ? "<Tab>" : "";
      const int colour = marked ? 6 : 7;
      if (marked) {
        SCOPED_TRACE(std::string(s.name) + ": the marked cursor entry");
        runScreen(s, downTo(5) + mark);
        EXPECT_EQ(colourAt(Screen::CursorRow, 1), colour);
        EXPECT_TRUE(reversed(Screen::CursorRow));
      }
      const std::pair<const char*, int> moves[] = {{"<Down>", Screen::CursorRow - 1},
                                                   {"<Up>", Screen::CursorRow + 1}};
      for (auto [key, leftRow] : moves) {
        SCOPED_TRACE(std::string(s.name) + ": " + key + (marked ? " from a marked entry" : ""));
        runScreen(s, downTo(5) + mark + key);
        EXPECT_EQ(recordOn(leftRow), 5);
        for (int c : {1, 40, 80}) {
          EXPECT_EQ(colourAt(leftRow, c), colour) << "column " << c;
          EXPECT_FALSE(reverseAt(leftRow, c)) << "column " << c;
        }
        EXPECT_TRUE(reversed(Screen::CursorRow));
      }
    }
  }
}

// A full redraw (a page move, or the return from the help pager or the editor) draws marked
// entries with their mark: glyph and colour.
TEST_F(NavigationTable, MarkedEntriesKeepTheirMarkOverAFullRedraw) {
  ctx.settings.PAGER = ctx.settings.EDITOR = "true";
  const std::pair<const char*, const char*> redraws[] = {
      {"page forward and back", "<PgDn><PgUp>"}, {"help", "<End>"}, {"editor on the pad", "x"}};
  for (const ScreenCase& s : screens()) {
    if (!s.marks) continue;
    for (auto [what, keys] : redraws) {
      SCOPED_TRACE(std::string(s.name) + ": " + what);
      runScreen(s, downTo(5) + "<Tab><Down><Down>" + keys);
      const int row = Screen::CursorRow - 2;
      ASSERT_EQ(recordOn(row), 5);
      EXPECT_EQ(rowBytes(row).substr(4, 1), SJ("ﾚ"));
      EXPECT_EQ(colourAt(row, 1), 6);
      EXPECT_EQ(colourAt(row, 80), 6);
    }
  }
}

// Every list screen names its keys on the last row, below the key bar: the help key where the
// screen has help, RETURN and ESC where it is a picker.
TEST_F(NavigationTable, EveryListScreenNamesItsKeysOnTheLastRow) {
  const std::map<std::string, std::string> hints = {
      {"board list", " End ﾍﾙﾌﾟ   SHIFT を押すと別のｷｰ   ESC 戻る"},
      {"file list", " End ﾍﾙﾌﾟ   SHIFT を押すと別のｷｰ   ESC 戻る"},
      {"file-board list", " End ﾍﾙﾌﾟ   SHIFT を押すと別のｷｰ   RETURN ﾎﾞｰﾄﾞを開く   ESC 戻る"},
      {"net menu", " RETURN 選択   ? ﾀﾞｳﾝﾛｰﾄﾞ履歴のﾁｪｯｸ   ESC 終了"},
      {"ID table", " RETURN 決定  F 検索  J ID番号  H ﾊﾝﾄﾞﾙ修正  P ﾌﾟﾛﾌｨｰﾙ  ESC 戻る"},
      {"mail titles", " RETURN ﾒｰﾙを読む   ESC 戻る"},
      {"message-board chooser", " RETURN 選択   ESC 中止"},
      {"repost net list", " RETURN 選択   ESC 中止"},
      {"repost board list", " RETURN 選択   ESC 中止"},
  };
  for (int rows : {25, 30}) {
    useRows(rows);
    for (const ScreenCase& s : screens()) {
      SCOPED_TRACE(std::string(s.name) + " on " + std::to_string(rows) + " rows");
      ASSERT_EQ(hints.count(s.name), 1u);
      runScreen(s, "<Down><PgDn>");
      EXPECT_EQ(row(rows), U8(fitField(SJ(hints.at(s.name)), 80)));
      EXPECT_EQ(colourAt(rows, 2), 5);
    }
  }
}

} // namespace
} // namespace zelk::test
