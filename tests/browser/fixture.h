// A small net on disk and a headless screen for the list-screen and main-browser tests.
#pragma once
#include "browser/browser.h"
#include "entrylist/entrylist.h"
#include "support/files.h"
#include "support/scratch_net.h"
#include "support/sjis_literal.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zelk::test {

using testsupport::entryLine;

class BrowserTest : public ::testing::Test, public testsupport::ScratchNet {
protected:
  BrowserTest() : ScratchNet("zelk_browser") {}

  void SetUp() override {
    useRows(25);
    std::filesystem::create_directories(dir / "pad");
    ctx.settings.PAD = dir.string() + "/pad";
    ctx.settings.ID = "ABC00007";
    ctx.settings.YOUR_UP = SJ("自分のファイル");
    ctx.settings.UNKNOWN = SJ("不明なID");
    ctx.settings.SYSOPID = "ABCSYSOP";
    ctx.settings.sysopIdLength = 8;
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
  void useRows(int rows) {
    con.planes().resize(rows);
    DetectScreenRows(scr);
  }

  std::filesystem::path file(const std::string& name) const { return dir / name; }
  void writeFile(const std::string& name, const std::string& bytes) {
    testsupport::writeBytes(file(name), bytes);
  }
  std::string readFile(const std::string& name) const { return testsupport::slurp(file(name)); }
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
    std::string fbd = netdb::BoardRecord::makeFileBoard("TOOLS", " 12", "Tools").bytes();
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
