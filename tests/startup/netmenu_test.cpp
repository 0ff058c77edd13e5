/*
 * Drives the net menu with scripted keys and reads the screen it leaves. The fixture writes a
 * ZELK.CFG with three nets and loads its common part, so a choice can load a real section. The
 * highlight stays on row 12 and the list moves past it, so the net on row 12 is the chosen one.
 * The position is kept in the context between calls, which the tests either reset or rely on. Most
 * runs end when the script has no more keys, which leaves the menu on the screen.
 */
#include "fixture.h"

#include "support/fake_commands.h"

namespace zelk::test {
namespace {

class NetMenu : public StartupTest {
protected:
  void SetUp() override {
    std::string cfg = "TEXT\r\nc:\\text\r\nNET_NAME_START\r\n";
    // The sections are gathered apart because they must come after NET_NAME_END; inside the list
    // their lines would be read as headers and names.
    std::string sections;
    for (const char* h : {"AAA", "BBB", "CCC"}) {
      cfg += std::string(h) + "\r\n" + "Net " + h + "\r\n";
      sections +=
          crlf({std::string("CFG_START_") + h, "ID", std::string(h) + "00001", std::string("CFG_END_") + h});
    }
    writeConfig(cfg + "NET_NAME_END\r\n" + sections);
    LoadCommonSettings(ctx);
    ASSERT_EQ(ctx.netCount, 3);
  }

  // Runs the menu on the scripted keys and stops where the script runs dry, so the screen can
  // be read as the user would see it while the menu waits.
  void runUntilDry(const std::string& keys) {
    con.type(keys);
    EXPECT_THROW(SelectNet(ctx), platform::KeyScriptExhausted);
  }
  std::string row(int r) { return con.rowText(r); }
  // Looks at column 1 alone, as a sign for the whole row.
  bool highlighted(int r) { return (con.attrAt(r, 1) & platform::kAttrReverse) != 0; }
  static std::string blanks() { return std::string(80, ' '); }
};

TEST_F(NetMenu, ThreeNetsLayout) {
  con.setTime("09:08:07");
  runUntilDry("");
  for (int r = 3; r <= 11; ++r) EXPECT_EQ(row(r), blanks()) << r;
  EXPECT_EQ(row(12).substr(0, 8), "Net AAA ");
  EXPECT_EQ(row(13).substr(0, 7), "Net BBB");
  EXPECT_EQ(row(14).substr(0, 7), "Net CCC");
  for (int r = 15; r <= 22; ++r) EXPECT_EQ(row(r), blanks()) << r;
  EXPECT_TRUE(highlighted(12));
  EXPECT_FALSE(highlighted(13));
  EXPECT_EQ(con.rowBytes(1).substr(31, 8), "09:08:07");
}

TEST_F(NetMenu, CursorKeys) {
  struct Case {
    const char* keys;
    int cursor;
    const char* above;
    const char* at;
  } cases[] = {
      {"<Down>", 2, "Net AAA", "Net BBB"},
      {"<Down><Down><Down><Down>", 3, "Net BBB", "Net CCC"}, // stops at the last
      {"<Up>", 1, "", "Net AAA"},                            // stops at the first
      {"e", 3, "Net BBB", "Net CCC"},
      {"et", 1, "", "Net AAA"},
      {"<Down>r", 1, "", "Net AAA"},
      {"<Down>x", 2, "Net AAA", "Net BBB"}, // other keys change nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // SelectNet opens at the kept position, so each case has to start again from the first net.
    ctx.cursors.netMenu = 1;
    ClearScreen(scr);
    runUntilDry(c.keys);
    EXPECT_EQ(ctx.cursors.netMenu, c.cursor);
    EXPECT_EQ(row(11).substr(0, std::string(c.above).size()), c.above);
    // Comparing with an empty string passes whatever the row holds, so the blank row above the
    // first net needs its own check.
    if (!*c.above) {
      EXPECT_EQ(row(11), blanks());
    }
    EXPECT_EQ(row(12).substr(0, 7), c.at);
    EXPECT_TRUE(highlighted(12));
    for (int r = 3; r <= 22; ++r) {
      if (r != 12) {
        EXPECT_FALSE(highlighted(r)) << r;
      }
    }
  }
}

TEST_F(NetMenu, ReturnLoadsChosenNetAndCursorIsKept) {
  con.type("<Down><Down><Enter>");
  SelectNet(ctx);
  EXPECT_EQ(ctx.net.header, "CCC");
  EXPECT_EQ(ctx.net.name, "Net CCC");
  EXPECT_EQ(ctx.settings.ID, "CCC00001");
  EXPECT_EQ(ctx.net.sendTextFile, "C:\\TEXT\\CCC.TXT");

  ClearScreen(scr);
  runUntilDry(""); // called again: opens where it was left
  EXPECT_EQ(row(12).substr(0, 7), "Net CCC");
  // The third net is on row 12, so the first is two rows higher.
  EXPECT_EQ(row(10).substr(0, 7), "Net AAA");
}

TEST_F(NetMenu, EscAndBackspaceEndTheProgram) {
  for (const char* key : {"<Esc>", "<BS>"}) {
    SCOPED_TRACE(key);
    con.type(std::string("<Down>") + key);
    ProgramExit e = expectExit([&] { SelectNet(ctx); });
    EXPECT_EQ(e.status, kExitNormal);
    EXPECT_EQ(row(13), blanks()); // cleared
    EXPECT_EQ(row(12), blanks());
  }
}

TEST_F(NetMenu, QuestionMarkRunsTheDownloadCheck) {
  // No commands have been set yet, so the menu must show its message on the status row and leave
  // the list as it was.
  runUntilDry("?"); // without the check it says so and waits for a key
  EXPECT_EQ(row(12).substr(0, 7), "Net AAA");
  EXPECT_EQ(con.rowBytes(23).substr(0, 20), SJ("この機能は使えません"));
  struct Check : FakeCommands {
    void runDownloadCheck(Context& c) override {
      FakeCommands::runDownloadCheck(c);
      // Writes over the cursor row, so the checks below pass only if the menu draws its list again
      // after the check.
      PrintAt(c.screen, 1, 12, "check output");
    }
  } commands;
  ctx.setCommands(commands);
  runUntilDry("<Down>?");
  EXPECT_EQ(commands.count("runDownloadCheck"), 1);
  EXPECT_EQ(row(12).substr(0, 7), "Net BBB"); // cleared and drawn again
  EXPECT_TRUE(highlighted(12));
}

TEST_F(NetMenu, LongNameIsCut) {
  // Byte 70 would be the first half of a two-byte character. Neither half may appear, which leaves
  // 80 - 69 = 11 blanks.
  ctx.nets[1].name = std::string(69, 'n') + SJ("あ") + "tail";
  runUntilDry("");
  std::string bytes = con.rowBytes(12);
  EXPECT_EQ(bytes.substr(0, 69), std::string(69, 'n'));
  EXPECT_EQ(bytes.substr(69), std::string(11, ' ')); // no half character, no tail
}

TEST_F(NetMenu, DownloadTotalCleared) {
  // Opening the menu is enough to reset the total; no key is needed.
  ctx.downloadTotal = 12345;
  runUntilDry("");
  EXPECT_EQ(ctx.downloadTotal, 0);
}

} // namespace
} // namespace zelk::test
