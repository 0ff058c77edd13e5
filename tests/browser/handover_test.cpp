// The keys both browsers hand over to the member commands: which command a key reaches, with
// which entry and form, whether the cursor row is lit then, and whether the list is redrawn.
#include "fixture.h"

#include "entrylist/entrylist.h"
#include "support/fake_commands.h"

namespace zelk::test {
namespace {

namespace k = zelk::keys;

// Records what the commands were given and scribbles on row 5, as another screen would.
struct Recorder : FakeCommands {
  explicit Recorder(platform::HeadlessConsole& console) : con(console) {}
  platform::HeadlessConsole& con;
  Screen* scr = nullptr;
  std::string call, line, label, fileName;
  int form = -1;
  bool litDuringCall = false;
  bool repostUsedScreen = false;

  void seen(const std::string& name, const std::string& fileLine, const std::string& boardLabel) {
    call = name;
    line = fileLine;
    label = boardLabel;
    litDuringCall = (con.attrAt(12, 1) & platform::kAttrReverse) != 0;
    PrintAt(*scr, 1, 5, "OTHER SCREEN");
  }
  void quoteToBoard(Context&, const std::string& l, const std::string& b) override { seen("board", l, b); }
  void quoteMail(Context&, const std::string& l, const std::string& b,
                 const std::function<void()>&) override {
    seen("mail", l, b);
  }
  bool repost(Context&, const std::string& name, int f, const std::string& l) override {
    seen("repost", l, "");
    fileName = name;
    form = f;
    return repostUsedScreen;
  }
};

class HandOver : public BrowserTest {};

TEST_F(HandOver, KeysReachTheirCommands) {
  struct Case {
    std::string key;
    int nets;
    bool quoteLit;
    bool repostUsedScreen;
    const char* call; // "" for none
    int form;
    bool lit; // the cursor row was lit while the command ran
    bool redrawn;
  };
  const Case cases[] = {
      {"M", 1, true, false, "mail", -1, true, true},
      {k::F(5), 1, false, false, "mail", -1, false, true},
      {"W", 1, true, false, "board", -1, true, true},
      {k::F(9), 2, false, false, "board", -1, false, true},
      {"+", 2, false, true, "repost", 0, true, true},
      {k::ShiftF(1), 3, true, false, "repost", 0, true, false},
      {"=", 2, true, false, "repost", 1, true, false},
      {k::ShiftF(2), 2, false, true, "repost", 1, true, true},
      {"+", 1, true, true, "", -1, false, false}, // one net: nowhere to repost to
      {"=", 1, true, true, "", -1, false, false},
      {"X", 2, true, true, "", -1, false, false},
      {k::F(6), 2, true, true, "", -1, false, false},
  };
  const auto lines = writeList(30);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.key) + " nets " + std::to_string(c.nets));
    Recorder rec(con);
    rec.scr = &scr;
    rec.repostUsedScreen = c.repostUsedScreen;
    ctx.setCommands(rec);
    ctx.netCount = c.nets;
    entrylist::ListState ls;
    ASSERT_EQ(entrylist::OpenList(ctx, ls, file("ABC0012.QMV").string(), 80, 0), 0);
    ls.cursor = 8;
    ls.boardLabel = " 12:Tools";
    ClearScreen(scr);
    entrylist::RedrawList(ctx, ls);
    HighlightCursorRow(scr, false); // as the list page leaves the row before a command
    PrintAt(scr, 1, 5, "BEFORE");

    entrylist::HandOverKey(ctx, ls, c.key, c.quoteLit);

    EXPECT_EQ(rec.call, c.call);
    if (*c.call) {
      EXPECT_EQ(rec.line, lines[7]);
      EXPECT_EQ(rec.litDuringCall, c.lit);
    }
    const std::string call = c.call;
    if (call == "mail" || call == "board") {
      EXPECT_EQ(rec.label, " 12:Tools");
    }
    if (call == "repost") {
      EXPECT_EQ(rec.fileName, "FILE8.LZH");
    }
    EXPECT_EQ(rec.form, c.form);
    // Entry 1 stands on row 5 (cursor 8 on row 12) once the list is drawn again.
    const std::string row5 = rowBytes(5);
    if (c.redrawn)
      EXPECT_EQ(row5, lines[0]);
    else
      EXPECT_EQ(row5.substr(0, 12), *c.call ? "OTHER SCREEN" : "BEFOREILE1  ");
  }
  ctx.setCommands(UnavailableCommands());
}

// An empty list hands nothing over.
TEST_F(HandOver, EmptyListHandsNothingOver) {
  writeFile("ABC0012.QMV", "");
  Recorder rec(con);
  rec.scr = &scr;
  ctx.setCommands(rec);
  ctx.netCount = 2;
  entrylist::ListState ls;
  ASSERT_EQ(entrylist::OpenList(ctx, ls, file("ABC0012.QMV").string(), 80, 0), 0);
  for (const char* key : {"M", "W", "+", "="}) entrylist::HandOverKey(ctx, ls, key, true);
  EXPECT_EQ(rec.call, "");
  ctx.setCommands(UnavailableCommands());
}

} // namespace
} // namespace zelk::test
