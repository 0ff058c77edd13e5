/*
 * Turns the bytes of ZELK.CFG into settings and checks the result: the readers for single values,
 * the common part, the section of one net, and the exits and warnings on mistakes. Most tests hand
 * byte strings straight to the two parsers, and the results land in the shared context: settings,
 * net list, line speeds, rates and warnings. The common part comes first and a net's section is
 * laid over it, both read from the same bytes. A second parse on the same context keeps the
 * settings it does not mention, which several tests rely on. The last test takes the whole road
 * from a file on disk.
 */
#include "fixture.h"

namespace zelk::test {
namespace {

class ConfigTest : public StartupTest {
protected:
  void common(const std::string& bytes) { ParseCommonSettings(ctx, bytes); }
  // The header has to be in the context before the parse, since it selects the CFG_START_ section;
  // the name is used in the message for a missing section.
  void net(const std::string& header, const std::string& bytes, const std::string& name = "") {
    ctx.net.header = header;
    ctx.net.name = name;
    ParseNetSettings(ctx, bytes);
  }
};

// The file's keys and the settings they fill are two tables: each key has its setting, in the
// same order, and a number key fills a number (RATE2 alone fills the current rate).
TEST(ConfigValues, EveryKeyHasItsSetting) {
  const std::pair<const std::vector<netdb::ConfigKey>*, const std::vector<SettingTarget>*> tables[] = {
      {&CommonKeys(), &CommonSettingTargets()}, {&NetKeys(), &NetSettingTargets()}};
  for (const auto& [keys, targets] : tables) {
    // The loop indexes both tables by the same i, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(keys->size(), targets->size());
    for (size_t i = 0; i < keys->size(); ++i) {
      const netdb::ConfigKey& key = (*keys)[i];
      const SettingTarget& target = (*targets)[i];
      EXPECT_EQ(target.name, key.name);
      // RATE2 goes to the context's current rate and not to a field of Settings, so the number and
      // text pointers are not checked for it.
      if (key.name == std::string_view("RATE2")) continue;
      EXPECT_EQ(target.number != nullptr, key.kind == netdb::ValueKind::Number) << key.name;
      EXPECT_EQ(target.text != nullptr, key.kind != netdb::ValueKind::Number) << key.name;
    }
  }
}

// An item loses its outer blanks and ends at the first comma. Quotes protect commas inside them
// and drop what follows the closing quote; without a closing quote the rest of the line is taken,
// comma included.
TEST(ConfigValues, ItemKind) {
  struct Case {
    const char* line;
    const char* want;
  } cases[] = {
      {"c:\\zelk\\abc", "c:\\zelk\\abc"},
      {"  c:\\zelk  ", "c:\\zelk"},
      {"c:\\zelk,old", "c:\\zelk"},
      {"\"c:\\zelk,old\"", "c:\\zelk,old"},
      {"  \"a b\" , rest", "a b"},
      {"\"unterminated,x", "unterminated,x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadItemValue(c.line), c.want) << c.line;
}

// Values must fit 16 signed bits, -32768 to 32767, or the reader gives nullopt. Otherwise it reads
// as far as the digits go: 12abc gives 12, and a line without digits gives 0, not a failure.
TEST(ConfigValues, NumberKindAndRange) {
  struct Case {
    const char* line;
    std::optional<int> want;
  } cases[] = {
      {"12", 12},
      {"   12", 12},
      {"-5", -5},
      {"+7", 7},
      {"32767", 32767},
      {"-32768", -32768},
      {"32768", std::nullopt},
      {"-32769", std::nullopt},
      {"123456789012345678901234567890", std::nullopt},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadNumberValue(c.line), c.want) << c.line;
}

TEST_F(ConfigTest, CommonKeysByKindWithPostProcessing) {
  // Each key line takes the line after it as its value. "PAD " does not match a key, so the path
  // below it is no value either and PAD stays empty.
  common(crlf({
      "------------------------------------------------------------------------------",
      "editor",
      "vi  %1 ", // lower-case key, line kept with its blanks
      "UP_DIR",
      "c:\\up", // made into a directory prefix
      "DOWN_DIR",
      "d:\\down\\",
      "PAD ",
      "x:\\ignored", // a key line with a trailing blank is no key
      "TEXT",
      "c:\\text",
      "RATE",
      "  1800",
      "KTX",
      "none",
      "SORT",
      "1",
      "FILEHEADER",
      "1",
      "BPS",
      "2400,9600,14400",
  }));
  const Settings& s = ctx.settings;
  EXPECT_EQ(s.EDITOR, "vi  %1 ");
  // Directory values are upper-cased and end in exactly one backslash, whether or not the file
  // wrote it.
  EXPECT_EQ(s.UP_DIR, "C:\\UP\\");
  EXPECT_EQ(s.DOWN_DIR, "D:\\DOWN\\");
  EXPECT_EQ(s.PAD, "");
  EXPECT_EQ(s.TEXT, "c:\\text"); // only the send-text file makes it a prefix
  EXPECT_EQ(s.RATE, 1800);
  EXPECT_EQ(ctx.commonRate, 1800);
  // Until a net's section gives RATE2, the current rate is the common one.
  EXPECT_EQ(ctx.currentRate, 1800);
  EXPECT_EQ(s.KTX, "none");
  EXPECT_EQ(s.SORT, 1);
  EXPECT_EQ(s.FILEHEADER, 1);
  // Line speeds and nets count from 1; the first speed, 2400, is at index 1.
  ASSERT_EQ(ctx.lineSpeedCount, 3);
  EXPECT_EQ(ctx.lineSpeeds[1], "2400");
  EXPECT_EQ(ctx.lineSpeeds[3], "14400");
  // Adding a key to either table means changing its count here and giving it a setting at the same
  // place in the target table.
  EXPECT_EQ(CommonKeys().size(), 26u);
  EXPECT_EQ(NetKeys().size(), 12u);
}

TEST_F(ConfigTest, LaterValueWinsAndValueLinesAreNoKeys) {
  // The line after EDITOR is used up as its value, so this PAD does not take CFG_START_ABC for a
  // path. The common parser does not skip net sections, which is why PAGER between the CFG_ lines
  // still counts.
  common(crlf({
      "PAD",
      "c:\\pad1\\",
      "EDITOR",
      "PAD", // a value line, never a key
      "CFG_START_ABC",
      "SIGN",
      "PAGER", // net key lines are ordinary lines here: PAGER is a key
      "less",
      "CFG_END_ABC",
      "PAD",
      "c:\\pad2\\",
      "BPS",
      "1,2,3",
      "BPS",
      "9600",
  }));
  EXPECT_EQ(ctx.settings.PAD, "c:\\pad2\\");
  EXPECT_EQ(ctx.settings.EDITOR, "PAD");
  EXPECT_EQ(ctx.settings.PAGER, "less");
  EXPECT_EQ(ctx.lineSpeedCount, 1);
  EXPECT_EQ(ctx.lineSpeeds[1], "9600");
  EXPECT_EQ(ctx.lineSpeeds[2], ""); // the earlier, longer list is gone
}

TEST_F(ConfigTest, LineSpeedsBoundedAndEmpty) {
  // A list that is too long is cut at kMaxLineSpeeds without ending the program. An empty value
  // line below means no speeds at all, not one empty speed.
  common(crlf({"BPS", "1,2,3,4,5,6,7,8,9,10,11,12"}));
  EXPECT_EQ(ctx.lineSpeedCount, kMaxLineSpeeds);
  EXPECT_EQ(ctx.lineSpeeds[10], "10");
  common(crlf({"BPS", ""}));
  EXPECT_EQ(ctx.lineSpeedCount, 0);
}

TEST_F(ConfigTest, NetList) {
  // The list holds pairs of lines, header then name. Headers are upper-cased, names are kept byte
  // for byte with their trailing blanks, and the start and end marks are accepted in either case.
  common(crlf({
      "NET_NAME_START",
      "old",
      "Old net",
      "NET_NAME_END",
      "net_name_start",
      "abc",
      SJ("ＡＢＣネット"),
      "nif",
      "Nif  ",
      "net_name_end",
  }));
  ASSERT_EQ(ctx.netCount, 2); // the second list replaces the first
  EXPECT_EQ(ctx.nets[1].header, "ABC");
  EXPECT_EQ(ctx.nets[1].name, SJ("ＡＢＣネット"));
  EXPECT_EQ(ctx.nets[2].header, "NIF");
  EXPECT_EQ(ctx.nets[2].name, "Nif  ");
}

TEST_F(ConfigTest, KeyOnLastLineKeepsValue) {
  ctx.settings.PAD = "c:\\old\\";
  // PAD is the last line and has no value line. That is no mistake here: the old value stays, and
  // the RATE before it still counts.
  common("RATE\r\n5\r\nPAD");
  EXPECT_EQ(ctx.settings.PAD, "c:\\old\\");
  EXPECT_EQ(ctx.settings.RATE, 5);
}

TEST_F(ConfigTest, MissingFileLeavesEverythingEmpty) {
  // A file that could not be opened leaves the defaults and goes on, while an opened file with no
  // bytes ends the program, as the first malformed case shows.
  ParseCommonSettings(ctx, "", /*fileOpened=*/false);
  EXPECT_EQ(ctx.netCount, 0);
  EXPECT_EQ(ctx.settings.PAD, "");
  EXPECT_EQ(ctx.commonRate, 0);
}

TEST_F(ConfigTest, MalformedCommonPartEndsProgram) {
  std::string hundredNets = "NET_NAME_START\r\n";
  // Writes one net more than the list can hold; the expected message names the limit, 99.
  for (int i = 1; i <= kMaxNets + 1; ++i) hundredNets += "N" + std::to_string(i) + "\r\nname\r\n";
  hundredNets += "NET_NAME_END\r\n";
  // The second line names what is wrong and where.
  struct Case {
    const char* what;
    std::string bytes;
    std::string extra;
  } cases[] = {
      {"empty file", "", SJ("ZELK.CFG が空です")},
      {"net list without end", crlf({"EDITOR", "vi", "NET_NAME_START", "ABC", "Abc"}),
       SJ("3 行目の NET_NAME_START に NET_NAME_END がありません")},
      {"header without name", "NET_NAME_START\r\nABC", SJ("2 行目: ネット ABC の名前の行がありません")},
      {"number too large", crlf({"PAD", "x", "RATE", "40000"}), SJ("3 行目: RATE の数値が範囲外です")},
      {"number too small", crlf({"SORT", "-32769"}), SJ("1 行目: SORT の数値が範囲外です")},
      {"too many nets", hundredNets, "99"},
      {"UTF-8 without Shift-JIS form", crlf({"SIGN", "x", U8("NET_NAME_START"), "ABC", "caf\xC3\xA9"}),
       SJ("5 行目: UTF-8 で保存されたファイルに Shift-JIS にない文字")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    con.clear();
    ProgramExit e = expectExit([&] { common(c.bytes); });
    EXPECT_EQ(e.status, kExitConfigError);
    ASSERT_FALSE(e.messages.empty());
    EXPECT_EQ(e.messages[0], SJ("ZELK.CFG 内に間違いがあります"));
    EXPECT_NE(con.dump().find(U8(e.messages[0])), std::string::npos);
    ASSERT_EQ(e.messages.size(), 2u);
    EXPECT_NE(e.messages[1].find(c.extra), std::string::npos) << U8(e.messages[1]);
    // The surplus net must be refused before it is counted, or the count would pass the end of the
    // list.
    EXPECT_LE(ctx.netCount, kMaxNets);
  }
}

// This is one flat list of lines set in columns, with keys and values in turn; a line put in or
// left out shifts the pairing of those after it. The second section starts in lower case and ends
// in upper case.
const std::string kTwoNets = crlf({
    "CFG_START_ABC", "LOG_DIR",       "c:\\log\\nif", "MAKE_DIR",       "\"c:\\zelk,old\"",
    "PROF_DIR",      "c:\\prof,x",    "HOSOKU",       "  c:\\hosoku  ", "MAIL_DIR",
    "c:\\mail",      "LISTOUT_DIR",   "none",         "SIGN",           "-- abc",
    "SYSOPID",       "abc00001  ",    "GUESTID",      "abc99999",       "RATE2",
    "900",           "PAD",           "c:\\notread", // a common key is no net key
    "CFG_END_ABC",   "cfg_start_xyz", "LISTOUT_DIR",  "c:\\out",        "MAKE_DIR",
    "c:\\zelk\\xyz", "CFG_END_XYZ",
});

TEST_F(ConfigTest, NetSectionWithPostProcessing) {
  // Set by hand in place of a RATE line, so that the fall-back of the second net can be told from
  // the 900 of the first.
  ctx.commonRate = 2400;
  net("ABC", kTwoNets);
  const Settings& s = ctx.settings;
  EXPECT_EQ(s.LOG_DIR, "c:\\log\\nif");
  // The quotes keep the comma in this path, while the unquoted PROF_DIR below is cut at its comma.
  EXPECT_EQ(s.MAKE_DIR, "C:\\ZELK,OLD\\");
  EXPECT_EQ(s.PROF_DIR, "C:\\PROF\\");
  EXPECT_EQ(s.HOSOKU, "C:\\HOSOKU\\");
  EXPECT_EQ(s.MAIL_DIR, "C:\\MAIL\\");
  // "none" is upper-cased but gets no backslash, so it stays a word and does not become a
  // directory.
  EXPECT_EQ(s.LISTOUT_DIR, "NONE");
  EXPECT_EQ(s.SYSOPID, "ABC00001");
  // The two trailing blanks of the file's line are not counted.
  EXPECT_EQ(s.sysopIdLength, 8);
  EXPECT_EQ(s.GUESTID, "ABC99999");
  EXPECT_EQ(s.PAD, "");
  EXPECT_EQ(ctx.currentRate, 900);
  EXPECT_EQ(ctx.net.logHeader, "ABC"); // FILEHEADER 0

  // The next net: lower-case section line, kept values, rate back to the common one.
  net("XYZ", kTwoNets);
  // XYZ has no SIGN line, so the one from ABC stays. The rate differs: without RATE2 it goes back
  // to the common 2400.
  EXPECT_EQ(s.SIGN, "-- abc");
  EXPECT_EQ(s.MAKE_DIR, "C:\\ZELK\\XYZ\\");
  EXPECT_EQ(s.LISTOUT_DIR, "C:\\OUT\\");
  EXPECT_EQ(ctx.currentRate, 2400);
}

TEST_F(ConfigTest, SecondSectionOfSameNetWins) {
  net("ABC",
      crlf({"CFG_START_ABC", "ID", "one", "CFG_END_ABC", "CFG_START_ABC", "ID", "two", "CFG_END_ABC"}));
  EXPECT_EQ(ctx.settings.ID, "two");
}

// A key right before the section's end has no value line: the end line is no value, the
// section stays closed and the setting keeps its value.
TEST_F(ConfigTest, KeyBeforeSectionEndKeepsValue) {
  ctx.settings.SIGN = "old";
  net("ABC", crlf({"CFG_START_ABC", "ID", "abc00001", "SIGN", "CFG_END_ABC"}));
  EXPECT_EQ(ctx.settings.SIGN, "old");
  EXPECT_EQ(ctx.settings.ID, "abc00001");
}

// With FILEHEADER 1 the last part of LOG_DIR names the log, and the net's header steps in when
// that part is empty; with 0 the header is used whatever LOG_DIR says.
TEST(ConfigValues, LogFileHeader) {
  const std::string trail5C = SJ("ソ"); // 83h 5Ch: ends in the byte of "\"
  // Guards the case below: a search for the last backslash byte by byte would stop inside this
  // character and find an empty name, giving ABC.
  ASSERT_EQ(trail5C[1], '\\');
  struct Case {
    int fileHeader;
    std::string logDir;
    std::string want;
  } cases[] = {
      {1, "c:\\log\\nif", "nif"},
      {1, "c:\\log\\", "ABC"},
      {0, "c:\\log\\nif", "ABC"},
      {1, "nif", "nif"},
      {1, "", "ABC"},
      {1, "c:\\log\\" + trail5C, trail5C},
      // "/" ends a directory part as "\" does, and so does a drive's ":".
      {1, "/tmp/abc/log/nif", "nif"},
      {1, "c:/log/", "ABC"},
      {1, "c:\\log/nif", "nif"},
      {1, "c:/log\\nif", "nif"},
      {1, "c:nif", "nif"},
      {1, "c:", "ABC"},
  };
  for (const Case& c : cases) {
    Settings s;
    s.FILEHEADER = c.fileHeader;
    s.LOG_DIR = c.logDir;
    EXPECT_EQ(LogFileHeader(s, "ABC"), c.want) << c.logDir;
  }
}

// A section mark has to match as a whole, so CFG_START_AB does not serve ABC. Messages about an
// unfinished section name the line where it started, not where the file ended.
TEST_F(ConfigTest, NetSectionFailuresEndProgram) {
  const std::string notFound = SJ("ＡＢＣネット : ABC に関する設定が見つかりません");
  const std::string mistake = SJ("ZELK.CFG 内に間違いがあります");
  struct Case {
    const char* what;
    std::string bytes;
    std::string message, detail;
  } cases[] = {
      {"no section", crlf({"CFG_START_AB", "CFG_END_AB"}), notFound, ""},
      {"file missing", "", SJ("ZELK.CFG が見つかりません。探した場所: "), ""},
      {"unterminated", crlf({"CFG_START_ABC", "ID", "x"}), mistake,
       SJ("1 行目の CFG_START_ABC に CFG_END_ABC がありません")},
      {"key on last line", "CFG_START_ABC\r\nSIGN", mistake, SJ("1 行目の CFG_START_ABC")},
      // The next net's section start ends an unterminated one.
      {"unterminated before another",
       crlf({"ID", "a", "CFG_START_ABC", "ID", "x", "CFG_START_XYZ", "CFG_END_XYZ"}), mistake,
       SJ("3 行目の CFG_START_ABC に CFG_END_ABC がありません")},
      {"RATE2 out of range", crlf({"CFG_START_ABC", "RATE2", "70000", "CFG_END_ABC"}), mistake,
       SJ("2 行目: RATE2 の数値が範囲外です")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    con.clear();
    ProgramExit e = expectExit([&] {
      ctx.net.header = "ABC";
      ctx.net.name = SJ("ＡＢＣネット");
      // Just the "file missing" case reports the file as not opened; its message goes on with the
      // place searched, so the check below compares the beginning alone.
      ParseNetSettings(ctx, c.bytes, std::string(c.what) != "file missing");
    });
    EXPECT_EQ(e.status, kExitConfigError);
    ASSERT_FALSE(e.messages.empty());
    EXPECT_EQ(e.messages[0].substr(0, c.message.size()), c.message);
    EXPECT_NE(con.dump().find(U8(c.message)), std::string::npos);
    if (!c.detail.empty()) {
      ASSERT_EQ(e.messages.size(), 2u);
      EXPECT_NE(e.messages[1].find(c.detail), std::string::npos) << U8(e.messages[1]);
    }
  }
}

// Mistakes that stop nothing are said once, with their line; comments, separators and value
// lines are no keys.
TEST_F(ConfigTest, UnknownKeysAndNonNumbersAreWarned) {
  common(crlf({std::string(78, '-'),
               SJ("; メモ"),
               "RATE",
               " 90 ",
               "RATEE",
               "95",
               "SORT",
               "abc",
               "NET_NAME_START",
               "ABC",
               "Abc",
               "NET_NAME_END",
               "CFG_START_ABC",
               "MAKE_DIRR",
               "db",
               "LISTOUT_DIR",
               "none",
               "RATE2",
               "12x",
               "SIGN",
               "CFG_END_ABC",
               "make_dir",
               "outside"}));
  EXPECT_EQ(ctx.configWarnings,
            (std::vector<std::string>{
                SJ("警告: ZELK.CFG 5 行目の RATEE は知らないキーです (無視します)"),
                SJ("警告: ZELK.CFG 8 行目: SORT の値 \"abc\" は数値ではありません (0 として読みます)"),
                SJ("警告: ZELK.CFG 14 行目の MAKE_DIRR は知らないキーです (無視します)"),
                SJ("警告: ZELK.CFG 19 行目: RATE2 の値 \"12x\" は数値ではありません (12 として読みます)"),
                SJ("警告: ZELK.CFG 20 行目の SIGN に値の行がありません"),
            }));
  EXPECT_EQ(ctx.settings.SORT, 0);
  EXPECT_EQ(ctx.settings.RATE, 90);
}

TEST_F(ConfigTest, Utf8FileIsReadAsShiftJis) {
  const std::string cfg =
      crlf({"SIGN", U8(SJ("署名")), "NET_NAME_START", "ABC", U8(SJ("ネット")), "NET_NAME_END",
            "CFG_START_ABC", "SIGN", U8(SJ("ネットの署名")), "CFG_END_ABC"});
  // Both parsers get the same UTF-8 bytes, so each has to convert them by itself; the net's SIGN
  // then replaces the common one.
  common(cfg);
  ASSERT_EQ(ctx.netCount, 1);
  EXPECT_EQ(ctx.nets[1].name, SJ("ネット"));
  net("ABC", cfg);
  EXPECT_EQ(ctx.settings.SIGN, SJ("ネットの署名"));
}

TEST_F(ConfigTest, LoadersReadTheFileInTheConfigDirectory) {
  writeConfig(crlf({"TEXT", "c:\\text", "NET_NAME_START", "ABC", "Abc", "NET_NAME_END", "CFG_START_ABC", "ID",
                    "abc00042", "CFG_END_ABC"}));
  LoadCommonSettings(ctx);
  ASSERT_EQ(ctx.netCount, 1);
  // Making the net current reads its section and builds the send-text path: c:\text becomes
  // C:\TEXT\, then come the header and .TXT.
  MakeNetCurrent(ctx, "ABC", "Abc");
  EXPECT_EQ(ctx.settings.ID, "abc00042");
  EXPECT_EQ(ctx.net.sendTextFile, "C:\\TEXT\\ABC.TXT");
}

} // namespace
} // namespace zelk::test
