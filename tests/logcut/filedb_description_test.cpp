// Supplementary files cut out of the description screens of files offered for download.
#include "test_records_fixture.h"

#include "netdb/netdb.h"

using namespace zelk;
using namespace zelk::logcut;
using namespace records_test;

namespace {

const std::string kHost = "DB/HOSOKU/ABC.ﾎｿｸ"; // the Shift-JIS name is UTF-8 on the host

// A description screen of ABC.LZH; l3, l4 and l7 vary, then the lines that follow.
std::string screen(const std::string& l3, const std::string& l4, const std::string& l7,
                   std::initializer_list<std::string> after, const std::string& name = "ABC.LZH") {
  std::string log =
      logOf({"ファイル名 : " + name, "サイズ : 12345", "転送 : XMODEM", l3, l4, "------", "説明", l7});
  for (const std::string& l : after) log += SJ(l) + "\r\n";
  return log;
}

std::string description(std::initializer_list<std::string> after) {
  return screen("予想時間 : 1分", "残り時間 : 60分", "これはテスト用です", after);
}

// What a complete description of that screen writes, with the lines that came after L7.
std::string written(std::initializer_list<std::string> extra) {
  std::string out = textOf({"------", "ファイル名 : ABC.LZH", "サイズ : 12345", "転送 : XMODEM", "------", "",
                            "これはテスト用です"});
  for (const std::string& l : extra) out += SJ(l) + "\r\n";
  return out;
}

using DescriptionTest = DbFixture;

TEST_F(DescriptionTest, CompleteDescriptionIsWritten) {
  struct Case {
    const char* what;
    std::string log;
    bool more;
    std::string line;
  } cases[] = {
      {"download prompt", description({"二行目", "ダウンしますか (y/n)", "next"}), true,
       "ダウンしますか (y/n)"},
      {"batch", description({"二行目", "バッチに追加しました"}), true, "バッチに追加しました"},
      {"ctrl-x", description({"二行目", "送信します Ctrl-X で中断"}), true, "送信します Ctrl-X で中断"},
      {"main menu", description({"二行目", "【ファイル】メイン"}), true, "【ファイル】メイン"},
      {"end of log", description({"二行目", "the last line"}), false, "the last line"},
  };
  for (const Case& c : cases) {
    fs::remove(host(kHost));
    CutResult r = cut(CutFileDescription, c.log);
    EXPECT_EQ(r.more, c.more) << c.what;
    EXPECT_EQ(r.line, c.line) << c.what;
    EXPECT_EQ(readFile(kHost), written({"二行目"})) << c.what;
  }
  const std::string announced = SJ("●補足ファイル : ABC.ﾎｿｸ 切りだし●") + "\r\n";
  const std::string logText = cutLogText();
  size_t count = 0;
  for (size_t p = logText.find(announced); p != std::string::npos; p = logText.find(announced, p + 1))
    ++count;
  EXPECT_EQ(count, 5u);
}

TEST_F(DescriptionTest, OtherScreensWriteNothing) {
  struct Case {
    const char* what;
    std::string log;
    std::string line; // where the section ended
  } cases[] = {
      {"no time lines", screen("転送を開始", "残り時間 : 60分", "x", {}), "残り時間 : 60分"},
      {"seventh line これで", screen("予想時間 : 1", "残り時間 : 2", "これでよろしいですか", {"y"}),
       "これでよろしいですか"},
      {"seventh line 削除", screen("予想時間 : 1", "残り時間 : 2", "削除しますか", {"y"}), "削除しますか"},
      {"alias in 15-24", screen("予想時間 : 1", "残り時間 : 2", "ABC.LZH は    エイリアスです", {"y"}),
       "ABC.LZH は    エイリアスです"},
      {"later これでいい", description({"二行目", "これでいいですか"}), "これでいいですか"},
      {"later alias", description({"このファイルはエイリアスです"}), "このファイルはエイリアスです"},
  };
  for (const Case& c : cases) {
    CutResult r = cut(CutFileDescription, c.log);
    EXPECT_TRUE(r.more) << c.what;
    EXPECT_EQ(r.line, c.line) << c.what;
    EXPECT_FALSE(exists(kHost)) << c.what;
  }
  EXPECT_TRUE(fs::is_empty(host("DB/HOSOKU"))); // no temporary left behind
}

TEST_F(DescriptionTest, DiscardedScreenKeepsAnEarlierDescription) {
  writeFile(kHost, "old description\r\n");
  cut(CutFileDescription, description({"二行目", "これでいいですか"}));
  EXPECT_EQ(readFile(kHost), "old description\r\n");
  cut(CutFileDescription, description({"新しい説明", "ダウンしますか"}));
  EXPECT_EQ(readFile(kHost), written({"新しい説明"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(host("DB/HOSOKU")), fs::directory_iterator()), 1);
}

// A name with characters a file name cannot hold keeps its description under an escaped name,
// and a name with blanks loses them; the list viewer looks the listed base name up the same way.
TEST_F(DescriptionTest, EveryListedNameGetsAFileTheViewerFinds) {
  struct Case {
    const char* name;
    const char* listedBase;
    const char* file;
  };
  const Case cases[] = {
      {"A\"B.LZH", "A\"B     ", "A%22B.ﾎｿｸ"},
      {"A<B|C.LZH", "A<B|C   ", "A%3CB%7CC.ﾎｿｸ"},
      {"50%.LZH", "50%     ", "50%.ﾎｿｸ"}, // as it always was
      {"MY FILE.LZH", "MY FILE ", "MYFILE.ﾎｿｸ"},
      {"ポ|.LZH", "ポ|     ", "ポ%7C.ﾎｿｸ"}, // ポ's trail byte is 7Ch
  };
  for (const Case& c : cases) {
    cut(CutFileDescription, screen("予想時間 : 1分", "残り時間 : 60分", "これはテスト用です",
                                   {"二行目", "ダウンしますか"}, c.name));
    EXPECT_TRUE(exists(std::string("DB/HOSOKU/") + c.file)) << c.name;
    EXPECT_EQ(U8(netdb::SupplementFileName(SJ(c.listedBase))), c.file) << c.name;
    EXPECT_NE(cutLogText().find(SJ(std::string("●補足ファイル : ") + c.file + " 切りだし●")),
              std::string::npos)
        << c.name;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(host("DB/HOSOKU")), fs::directory_iterator()), 5);
}

TEST_F(DescriptionTest, NameThatLeavesTheDirectoryIsSkippedToTheSectionEnd) {
  // The body holds a profile header: it belongs to the description, not to the host.
  struct Case {
    const char* what;
    std::string name, body, end;
    bool more;
  } cases[] = {
      {"backslash", "SUB\\X.LZH", "ID: ABC00001 のプロフィール", "ダウンしますか", true},
      {"slash", "A/B.LZH", "ID: ABC00001 のプロフィール", "【ファイル】メイン", true},
      {"discarded later", "A/B.LZH", "二行目", "これでいいですか", true},
      {"end of log", "..\\X.LZH", "二行目", "the last line", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CutResult r =
        cut(CutFileDescription, screen("予想時間 : 1", "残り時間 : 2", "text", {c.body, c.end}, c.name));
    EXPECT_EQ(r.more, c.more);
    EXPECT_EQ(r.line, c.end);
    EXPECT_TRUE(fs::is_empty(host("DB/HOSOKU")));
  }
  EXPECT_NE(cutLogText().find(SJ("補足ファイルを作れない名前")), std::string::npos);
  EXPECT_NE(con.dump().find("補足ファイルを作れない名前"), std::string::npos); // on the screen too
}

} // namespace
