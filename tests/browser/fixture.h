// A small net on disk and a headless screen for the list-screen and main-browser tests.
#pragma once
#include "browser/browser.h"
#include "entrylist/entrylist.h"
#include "platform/headless.h"
#include "screen/screen.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace zelk::test {

// An 80-byte file entry: number, mark column, name field, size, flag, uploader, comment.
inline std::string entryLine(int number, const std::string& base, const std::string& ext, long size,
                             const std::string& uploader = "ABC00001", const std::string& comment = "a file",
                             char flag = ' ') {
  auto pad = [](std::string s, size_t w) { s.resize(w, ' '); return s; };
  std::string num = std::to_string(number);
  std::string sz = std::to_string(size);
  std::string line = std::string(4 - num.size(), ' ') + num + " " + pad(base, 8) + "." + pad(ext, 3) +
                     std::string(8 - sz.size(), ' ') + sz + "    " + flag + pad(uploader, 8) + " " + comment;
  return pad(line, 80);
}

class BrowserTest : public ::testing::Test {
protected:
  platform::HeadlessConsole con{25};
  Screen scr{con};
  Context ctx{scr};
  std::filesystem::path dir;

  void SetUp() override {
    useRows(25);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("zelk_browser_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
           std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    ctx.settings.MAKE_DIR = dir.string() + "/";
    std::filesystem::create_directories(dir / "pad");
    ctx.settings.PAD = dir.string() + "/pad";
    ctx.settings.ID = "ABC00007";
    ctx.settings.YOUR_UP = SJ("自分のファイル");
    ctx.settings.UNKNOWN = SJ("不明なID");
    ctx.settings.SYSOPID = "ABCSYSOP";
    ctx.settings.sysopIdLength = 8;
    ctx.net.header = "ABC";
    ctx.net.logHeader = "ABC";
    ctx.net.sendTextFile = dir.string() + "/ABC.TXT";
    ctx.lineSpeeds[1] = "9600";
    ctx.lineSpeeds[2] = "2400";
    ctx.lineSpeedCount = 2;
    ctx.currentRate = 960;
    // Started on a board list file: no log cutting, no board choice.
    ctx.commandTail = ctx.argFile = "ABC0012.QMV";
    ctx.argBase = "ABC0012";
    ctx.argExt = "QMV";
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void useRows(int rows) {
    con.planes().resize(rows);
    DetectScreenRows(scr);
  }

  std::filesystem::path file(const std::string& name) const { return dir / name; }
  void writeFile(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(file(name).parent_path());
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
  std::string readFile(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

  // A board list of n entries numbered 1..n (sizes 1000 * k) for board 12.
  std::vector<std::string> writeList(int n) {
    std::vector<std::string> lines;
    std::string bytes;
    for (int k = 1; k <= n; ++k) {
      lines.push_back(entryLine(k, "FILE" + std::to_string(k), "LZH", 1000L * k));
      bytes += lines.back();
    }
    writeFile("ABC0012.QMV", bytes);
    return lines;
  }
  void writeBoards() {
    std::string fbd = logcut::BoardRecord::makeFileBoard("TOOLS", " 12", "Tools").bytes();
    writeFile("ZELK.FBD", fbd);
  }

  // Runs the main browser on the key script; the script must end by leaving the list.
  void browse(const std::string& keys) {
    con.type(keys);
    browser::MainBrowser(ctx);
  }
  // Runs it until the script runs dry, to look at the screen while it waits.
  void browseUntilDry(const std::string& keys) {
    con.type(keys);
    EXPECT_THROW(browser::MainBrowser(ctx), platform::KeyScriptExhausted);
  }
  std::string row(int r) const { return con.rowText(r); }
  std::string rowBytes(int r) const { return con.rowBytes(r); }
  int colourAt(int r, int c) const { return con.attrAt(r, c) >> 5; }
  bool reverseAt(int r, int c) const { return (con.attrAt(r, c) & platform::kAttrReverse) != 0; }
};

} // namespace zelk::test
