/*
 * Checks how start-up turns arguments, environment values and ZELK.CFG into a filled Context. The
 * plain tests call the text steps directly. The fixture tests work on a ctx that the steps read
 * and write in turn: the search sets configDir, the tail goes into commandTail, and LoadStartNet
 * needs both to fill net and settings. A load that finds no ZELK.CFG or no matching section ends
 * the program, which the tests receive as a ProgramExit. Keys are scripted, so a screen that waits
 * past the end of its script throws instead of hanging.
 */
#include "fixture.h"

#include "support/drives.h"

#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace zelk::test {
namespace {

TEST(StartupSteps, TempDirAndComposeFile) {
  EXPECT_EQ(TempDirFrom(""), "A:\\");
  EXPECT_EQ(TempDirFrom("c:\\tmp"), "C:\\TMP\\");
  EXPECT_EQ(TempDirFrom("c:\\tmp\\"), "C:\\TMP\\");
}

// Arguments are joined with one blank, blanks before the first are dropped and ASCII letters are
// raised. The raising has to follow Shift-JIS: ｱ is a single byte, so taking it for a lead byte
// would swallow the next letter and give aBC instead of ABC.
TEST(StartupSteps, CommandTailFromArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{}, ""},
      {{"abc0012.qmv"}, "ABC0012.QMV"},
      {{"  abc"}, "ABC"},
      {{"abc "}, "ABC "}, // trailing blanks stay
      {{"/conv=zelk.vid", "abc"}, "/CONV=ZELK.VID ABC"},
      {{"ｱabc"}, SJ("ｱ") + "ABC"}, // half-width katakana: one byte
      {{"ａbc"}, SJ("ａ") + "BC"}, // double-byte characters unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(CommandTailFromArgs(c.args), c.want) << c.want;
}

class StartupCtx : public StartupTest {};

// The header is taken from the tail separately from the file name parts. In these rows it stops
// before the digits, so ABC0012.QMV gives ABC and 0012.QMV gives an empty header. Without digits,
// AB.QMV loses its extension but ABC.TXT keeps it.
TEST_F(StartupCtx, ArgumentAndNetHeaderFromTail) {
  struct Case {
    const char* tail;
    const char* file;
    const char* base;
    const char* ext;
    const char* header;
  } cases[] = {
      {"ABC0012.QMV", "ABC0012.QMV", "ABC0012", "QMV", "ABC"},
      {"NIFT0001.LOG", "NIFT0001.LOG", "NIFT0001", "LOG", "NIFT"},
      {"ABC", "ABC", "ABC", "", "ABC"},
      {"ABC.TXT", "ABC.TXT", "ABC", "TXT", "ABC.TXT"},
      {"ABC ", "ABC", "ABC", "", "ABC "}, // the blank stays in the header only
      {"AB.QMV", "AB.QMV", "AB", "QMV", "AB"},
      {"0012.QMV", "0012.QMV", "0012", "QMV", ""},
  };
  // One ctx serves all rows, so the empty extension of ABC, right after NIFT0001.LOG, also shows
  // that old parts are overwritten.
  for (const Case& c : cases) {
    ctx.commandTail = c.tail;
    std::string header = SetArgumentFromTail(ctx);
    EXPECT_EQ(ctx.argFile, c.file) << c.tail;
    EXPECT_EQ(ctx.argBase, c.base) << c.tail;
    EXPECT_EQ(ctx.argExt, c.ext) << c.tail;
    EXPECT_EQ(header, c.header) << c.tail;
  }
}

TEST_F(StartupCtx, NetNameLastEqualEntryWins) {
  // Entries are counted from 1, so the last one is nets[netCount].
  ctx.netCount = 3;
  ctx.nets[1] = {"ABC", "first"};
  ctx.nets[2] = {"XYZ", "other"};
  ctx.nets[3] = {"ABC", "second"};
  EXPECT_EQ(NetNameFor(ctx, "ABC"), "second");
  // The match is exact in both length and content, and no match gives an empty name. A header that
  // kept its trailing blank, as SetArgumentFromTail leaves it, therefore finds no name.
  EXPECT_EQ(NetNameFor(ctx, "ABC "), "");
  EXPECT_EQ(NetNameFor(ctx, "AB"), "");
}

TEST(StartupSteps, ConversionDispatch) {
  using K = ConversionRequest::Kind;
  // For a List, direction tells the two ways of one pair apart: .MBD to .BRD is 0 and .BRD to .MBD
  // is 1. For an IdTable, ZELK.VID gives 0 with the base taken from the second word, and ABC.USR
  // gives 1 with the base taken from the file name.
  struct Case {
    const char* tail;
    K kind;
    const char* from;
    const char* to;
    int direction;
    const char* base;
  } cases[] = {
      {"/CONV=ZELK.MBD", K::List, ".MBD", ".BRD", 0, "ZELK"},
      {"/CONV=ZELK.BRD  ", K::List, ".BRD", ".MBD", 1, "ZELK"},
      {"/CONV=ZELK.BRF", K::List, ".BRF", ".FBD", 1, "ZELK"},
      {"/CONV=ZELK.FBD", K::List, ".FBD", ".BRF", 0, "ZELK"},
      {"/CONV=C:\\L\\ABC0012.FIL", K::List, ".FIL", ".QMV", 1, "C:\\L\\ABC0012"},
      {"/CONV=ABC0012.QMV", K::List, ".QMV", ".FIL", 0, "ABC0012"},
      {"/CONV=ZELK.VID ABC", K::IdTable, "", "", 0, "ABC"},
      {"/CONV=ZELK.VID  ABC", K::IdTable, "", "", 0, ""}, // two blanks: word 2 is empty
      {"/CONV=ABC.USR", K::IdTable, "", "", 1, "ABC"},
      {"/CONV=ABC.TXT", K::Unknown, "", "", 0, ""},
      {"/CONV=", K::Unknown, "", "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    // Recognising a tail and understanding it are separate steps: /CONV= and /CONV=ABC.TXT pass
    // here and are then reported as Unknown by ParseConversion.
    EXPECT_TRUE(IsConversionTail(c.tail));
    ConversionRequest r = ParseConversion(c.tail);
    EXPECT_EQ(r.kind, c.kind);
    // For Unknown only the kind is checked; the other fields are not part of what is promised.
    if (c.kind == K::Unknown) continue;
    EXPECT_EQ(r.sourceExt, c.from);
    EXPECT_EQ(r.targetExt, c.to);
    EXPECT_EQ(r.direction, c.direction);
    EXPECT_EQ(r.base, c.base);
  }
  EXPECT_FALSE(IsConversionTail("/CONV"));
  EXPECT_FALSE(IsConversionTail("ABC"));
}

// The search looks at the current directory; each case runs inside the scratch directory.
class ConfigSearch : public StartupTest {
protected:
  // The base class is built before this member and destroyed after it, so dir is ready here and
  // the old current directory is back before the base is torn down.
  testsupport::ScopedCwd inCwd{dir / "cwd"};
  void SetUp() override {
    writeFile(dir / "second" / "zelk.cfg", "x\r\n"); // found whatever its case
    std::filesystem::create_directories(dir / "first");
  }
  // Gives the form the search returns: ASCII letters raised and a backslash at the end, even after
  // a host path with slashes.
  std::string upper(const std::filesystem::path& p) { return toUpperAscii(p.string()) + "\\"; }
};

// The first directory exists but holds no ZELK.CFG, so the search has to go on to the second.
TEST_F(ConfigSearch, PathThenZelk) {
  std::string path = (dir / "first").string() + ";" + (dir / "second").string() + ";";
  EXPECT_EQ(FindConfigDir(ctx, path, ""), upper(dir / "second"));
  EXPECT_EQ(ctx.configDir, upper(dir / "second"));
  // ZELK replaces what PATH found, and is not tested.
  EXPECT_EQ(FindConfigDir(ctx, path, "c:\\zelk"), "C:\\ZELK\\");
  EXPECT_EQ(FindConfigDir(ctx, (dir / "first").string(), ""), "");
}

// An empty result has two meanings: the file is in the current directory, as here, or it was found
// nowhere, as at the end of the test above. Either way configFile() has no directory to put in
// front of the name.
TEST_F(ConfigSearch, CurrentDirectoryWins) {
  writeFile(dir / "cwd" / "ZELK.CFG", "x\r\n");
  std::string path = (dir / "second").string();
  EXPECT_EQ(FindConfigDir(ctx, path, "c:\\zelk"), "");
  EXPECT_EQ(ctx.configFile(), "ZELK.CFG");
}

TEST_F(StartupCtx, PrepareSetsTheProcessState) {
  // Starts away from 1 so that the reset by PrepareStartUp can be seen.
  ctx.cursors.netMenu = 5;
  PrepareStartUp(ctx, {"c:\\tmp", "", "/nonexistent/zelkdir"}, "ABC");
  EXPECT_EQ(ctx.tempDir, "C:\\TMP\\");
  EXPECT_EQ(ctx.composeFile, "C:\\TMP\\ZELKtext.tmp");
  // The ZELK place is taken without a look at the disk. This relies on the current directory
  // having no ZELK.CFG, which would win and leave configDir empty.
  EXPECT_EQ(ctx.configDir, "/NONEXISTENT/ZELKDIR\\");
  EXPECT_EQ(ctx.cursors.netMenu, 1);
  EXPECT_EQ(ctx.commandTail, "ABC");
}

// In the name list each header line is followed by its name line. ABC and XYZ have both an entry
// and a section, while NONAME has only a section.
const std::string kConfig = crlf({
    "TEXT",
    "c:\\text",
    "NET_NAME_START",
    "ABC",
    SJ("ＡＢＣネット"),
    "XYZ",
    "Xyz",
    "NET_NAME_END",
    "CFG_START_ABC",
    "ID",
    "abc00001",
    "CFG_END_ABC",
    "CFG_START_XYZ",
    "ID",
    "xyz00001",
    "CFG_END_XYZ",
    "CFG_START_NONAME",
    "ID",
    "n",
    "CFG_END_NONAME",
});

TEST_F(StartupCtx, StartNetFromArgument) {
  writeConfig(kConfig);
  ctx.commandTail = "ABC0012.QMV";
  LoadStartNet(ctx);
  EXPECT_EQ(ctx.net.header, "ABC");
  EXPECT_EQ(ctx.net.name, SJ("ＡＢＣネット"));
  EXPECT_EQ(ctx.settings.ID, "abc00001");
  // Built from TEXT and the header: c:\text is raised, given its backslash, and followed by ABC
  // and .TXT.
  EXPECT_EQ(ctx.net.sendTextFile, "C:\\TEXT\\ABC.TXT");

  // A section without a net-list entry: the net goes on with an empty name.
  ctx.commandTail = "NONAME";
  // ctx still holds the first net, so the empty name also shows that a second load replaces the
  // old one.
  LoadStartNet(ctx);
  EXPECT_EQ(ctx.net.header, "NONAME");
  EXPECT_EQ(ctx.net.name, "");
}

TEST_F(StartupCtx, StartNetFailures) {
  const std::string cwd = std::filesystem::current_path().string();
  const std::string howTo =
      SJ("zelkcfg で作るか、環境変数 ZELK に ZELK.CFG のあるディレクトリを指定してください");
  struct Case {
    const char* what;
    bool withConfig;
    const char* tail;
    std::string path, zelk; // for FindConfigDir when there is no ZELK.CFG
    std::vector<std::string> messages;
  } cases[] = {
      {"unknown header", true, "QQQ", "", "", {SJ(" : QQQ に関する設定が見つかりません")}},
      // Without the file: no net line, but where the search looked, as the places were
      // written, and how to get a ZELK.CFG.
      {"no ZELK.CFG, no argument",
       false,
       "",
       "",
       "",
       {SJ("ZELK.CFG が見つかりません。探した場所: ") + cwd + SJ(" (カレントディレクトリ)"), howTo}},
      {"no ZELK.CFG, searched PATH",
       false,
       "ABC",
       "c:\\dos;d:\\zelk;",
       "",
       {SJ("ZELK.CFG が見つかりません。探した場所: ") + cwd +
            SJ(" (カレントディレクトリ), c:\\dos, d:\\zelk"),
        howTo}},
      {"no ZELK.CFG, ZELK names a place",
       false,
       "ABC",
       "c:\\dos",
       "e:\\cfg",
       {SJ("ZELK.CFG が見つかりません。探した場所: ") + cwd + SJ(" (カレントディレクトリ), c:\\dos, e:\\cfg"),
        howTo}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new context for each row keeps places searched and settings read by one row out of the
    // next row's messages.
    Context fresh(scr);
    if (c.withConfig) {
      writeConfig(kConfig);
      fresh.configDir = ctx.configDir;
    } else {
      // The result is not needed, but the call must come before LoadStartNet: the message lists
      // the places this search was given. The blank entry after the last semicolon of PATH is not
      // listed.
      FindConfigDir(fresh, c.path, c.zelk);
    }
    fresh.commandTail = c.tail;
    ProgramExit e = expectExit([&] { LoadStartNet(fresh); });
    EXPECT_EQ(e.status, kExitConfigError);
    EXPECT_EQ(e.messages, c.messages);
  }
}

TEST_F(StartupCtx, OneNetNeedsNoMenuTwoNetsShowIt) {
  writeConfig(crlf({"NET_NAME_START", "XYZ", "Xyz", "NET_NAME_END", "CFG_START_XYZ", "CFG_END_XYZ"}));
  ctx.commandTail = "";
  LoadStartNet(ctx); // no key is scripted: a menu would run the script dry
  EXPECT_EQ(ctx.net.header, "XYZ");

  writeConfig(kConfig);
  // The tail is still empty and there are now two nets, so a choice is needed. With
  // NetHeaderNeeded() the load ends with an error instead of opening the menu.
  ProgramExit batch = expectExit([&] { LoadStartNet(ctx, NetHeaderNeeded()); });
  EXPECT_EQ(batch.status, kExitConfigError);
  // ASSERT stops the test here, because the next line would otherwise index an empty list.
  ASSERT_EQ(batch.messages.size(), 1u);
  EXPECT_NE(batch.messages[0].find(SJ("ネットIDヘッダ")), std::string::npos);

  // ABC is listed first, so one step down selects XYZ.
  con.type("<Down><Enter>");
  LoadStartNet(ctx);
  EXPECT_EQ(ctx.net.header, "XYZ");
  EXPECT_EQ(ctx.net.name, "Xyz");
  EXPECT_EQ(ctx.net.sendTextFile, "C:\\TEXT\\XYZ.TXT");
}

TEST_F(StartupCtx, WarnsPerDirectoryOnUnmappedDrive) {
  // Built in place because ScopedDrives can be neither copied nor moved; the optional lets the map
  // be dropped before the end of the test.
  std::optional<testsupport::ScopedDrives> drives(std::in_place, "C=" + dir.string());
  // MAKE_DIR and PAD share the unmapped drive Q:, in different case, and must still give one
  // warning each.
  ctx.settings.MAKE_DIR = "Q:\\ZELK\\ABC\\";
  ctx.settings.PAD = "q:\\pad\\";
  ctx.settings.LOG_DIR = "C:\\LOG\\"; // mapped
  ctx.tempDir = "A:\\";               // the private scratch directory
  ctx.settings.LISTOUT_DIR = "NONE";
  std::vector<std::string> w = UnmappedDriveWarnings(ctx);
  drives.reset();
  ASSERT_EQ(w.size(), 2u);
  for (const std::string& line : w) {
    EXPECT_NE(line.find("Q:"), std::string::npos) << U8(line);
    EXPECT_NE(line.find("ZELK_DRIVES"), std::string::npos) << U8(line);
  }
  // PAD is named first although MAKE_DIR was set first, so the order does not follow the
  // assignments.
  EXPECT_NE(w[0].find("PAD"), std::string::npos);
  EXPECT_NE(w[1].find("MAKE_DIR"), std::string::npos);
}

// The directories zelk writes into but does not make itself are checked when a net opens:
// interactive, it offers to make them; in batch runs it names them. A missing log directory
// and ZELK.CFG's warnings are said too, the warnings only the first time.
TEST_F(StartupCtx, MissingDirectoriesAreNamedAndOffered) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "up");
  struct Case {
    bool interactive;
    const char* keys;
    bool made;
    std::vector<const char*> shown;
  };
  const Case cases[] = {
      {true, "y", true, {"PAD PAD\\", "TEXT TEXT\\", "作成しました: PAD", "作成しました: TEXT"}},
      {true, "n", false, {"作成しますか", "作成しませんでした"}},
      {false, "", false, {"ディレクトリがありません: PAD", "ディレクトリがありません: TEXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    // The "y" row creates these directories, so they are removed again for the next row to find
    // them missing.
    fs::remove_all(dir / "run" / "PAD");
    fs::remove_all(dir / "run" / "TEXT");
    fs::remove_all(dir / "run" / "down");
    con.clear();
    ctx.settings.UP_DIR = dirPrefix(dir / "up"); // exists
    ctx.settings.PAD = "pad";                    // both missing, relative to the current directory
    ctx.settings.TEXT = "text\\";
    ctx.settings.DOWN_DIR = SJ("down\\表"); // no trailing separator; 表 ends in the byte 5Ch
    // MYN is a file name prefix, not a directory; the place that is missing is nolog.
    ctx.settings.LOG_DIR = dirPrefix(dir / "nolog") + "MYN";
    ctx.settings.LISTOUT_DIR = "NONE";
    // Filled again for each row, since ShowNetNotices empties the list.
    ctx.configWarnings = {SJ("警告: ZELK.CFG 3 行目の MAKE_DIRR は知らないキーです (無視します)")};
    con.type(c.keys);
    // Interactive, the screen stays up until a key: the script runs dry there.
    if (c.interactive)
      EXPECT_THROW(ShowNetNotices(ctx, true), platform::KeyScriptExhausted);
    else
      ShowNetNotices(ctx, false);
    const std::string shown = con.dump();
    for (const char* text : c.shown)
      EXPECT_NE(shown.find(U8(SJ(text))), std::string::npos) << text << "\n" << shown;
    EXPECT_NE(shown.find("MAKE_DIRR"), std::string::npos) << shown;
    EXPECT_NE(shown.find(U8(SJ("ログのディレクトリがありません: LOG_DIR ")) + (dir / "nolog").string()),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("UP_DIR"), std::string::npos) << shown;
    EXPECT_EQ(fs::is_directory(dir / "run" / "PAD"), c.made);
    EXPECT_EQ(fs::is_directory(dir / "run" / "TEXT"), c.made);
    // The setting holds Shift-JIS bytes, but the host directory carries the UTF-8 name. Both
    // levels, down and 表, have to be made.
    EXPECT_EQ(fs::is_directory(dir / "run" / "down" / "表"), c.made);
    EXPECT_TRUE(ctx.configWarnings.empty()); // said once
  }
}

// A $TMPDIR that cannot be used is said once at start-up, with the other place warnings.
TEST_F(StartupCtx, WarnsOfAnUnusableTmpdir) {
  const std::string missing = (dir / "no-such-dir").string();
  // XDG_RUNTIME_DIR is unset so that the host's own value cannot influence the result.
  testsupport::ScopedEnv env{{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", missing}};
  ctx.settings.LISTOUT_DIR = "NONE";
  const std::vector<std::string> w = UnmappedDriveWarnings(ctx);
  ASSERT_EQ(w.size(), 1u);
  // rfind with position 0 can match only at the start, so this checks how the warning begins and
  // leaves its ending open.
  EXPECT_EQ(U8(w[0]).rfind("警告: TMPDIR (" + missing + ") は使えません", 0), 0u) << U8(w[0]);
}

} // namespace
} // namespace zelk::test
