// The candidate-list form of the download pad: entries gathered from several boards are found
// again in their board list files by file number.
#include "filelist/filelist.h"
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
namespace {

std::string fit(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// An 80-byte file entry: number 1-4, name 6-13, "." 14, extension 15-17, size 18-25,
// uploader 31-38, comment from 40.
std::string entryLine(int number, const std::string& base, long size, const std::string& comment) {
  std::string num = std::to_string(number), sz = std::to_string(size);
  return fit(std::string(4 - num.size(), ' ') + num + " " + fit(base, 8) + ".LZH" +
                 std::string(8 - sz.size(), ' ') + sz + "     ABC00034 " + comment,
             80);
}

std::string trimmed(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

class CandidatePad : public ::testing::Test {
protected:
  platform::HeadlessConsole con{25};
  Screen scr{con};
  Context ctx{scr};
  std::filesystem::path dir;
  std::vector<int> marks = std::vector<int>(2501, 0);
  logcut::BoardRecord tools = logcut::BoardRecord::makeFileBoard("TOOLS", " 12", "Tools");
  std::vector<std::string> list{entryLine(1, "ALPHA", 1000, "first"),
                                entryLine(2, "BETA", 2000, SJ("二番目のファイル")),
                                entryLine(3, "GAMMA", 3000, "third")};

  void SetUp() override {
    DetectScreenRows(scr);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::filesystem::temp_directory_path() /
          ("zelk_filelist_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "pad");
    ctx.settings.MAKE_DIR = dir.string() + "/";
    ctx.settings.PAD = dir.string() + "/pad";
    ctx.net.header = ctx.net.logHeader = "ABC";
    std::string bytes;
    for (const std::string& l : list) bytes += l;
    writeFile("ABC0012.QMV", bytes);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  void writeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  std::string readFile(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }

  // Writes the candidates and runs the pad writer over them with the marks set so far.
  void run(const std::vector<std::string>& candidates) {
    std::string bytes;
    for (const std::string& c : candidates) bytes += c;
    writeFile("newfiles.zek", bytes);
    platform::File file;
    ASSERT_EQ(file.open(ctx.settings.MAKE_DIR + "newfiles.zek", platform::OpenMode::Random, 160), 0);
    filelist::WriteDownloadPad(ctx, file, static_cast<int>(candidates.size()), marks);
  }
  std::string candidate(const logcut::BoardRecord& board, const std::string& line) const {
    return board.bytes() + line;
  }
};

TEST_F(CandidatePad, PadEditedWithoutItsLastLineEndStaysWhole) {
  writeFile("pad/ABC_D.PAD", "TOOLS 9 ; HAND.LZH by hand");
  marks[1] = 1;
  run({candidate(tools, list[0])});
  EXPECT_EQ(readFile("pad/ABC_D.PAD"),
            "TOOLS 9 ; HAND.LZH by hand\r\nTOOLS 1             ; ALPHA   .LZH first\r\n");
}

TEST_F(CandidatePad, TwinOfAMarkedEntryIsDiscardedWithIt) {
  marks[1] = 1;
  run({candidate(tools, list[1]), candidate(tools, list[1]), candidate(tools, list[2])});

  EXPECT_EQ(marks[2], 2);  // the twin
  EXPECT_EQ(marks[3], 0);  // a different entry stays unmarked
  EXPECT_EQ(readFile("pad/ABC_D.PAD"), "TOOLS 2             ; BETA    .LZH " + SJ("二番目のファイル") + "\r\n");

  // One record line per handled candidate; column 30 is left out of the comparison, it is the
  // flag being set.
  std::string dwn = readFile("ABC0012.DWN");
  std::string want = trimmed(list[1]);
  ASSERT_EQ(dwn.size(), 2 * (want.size() + 2)) << dwn;
  for (size_t at : {size_t{0}, want.size() + 2}) {
    std::string got = dwn.substr(at, want.size() + 2);
    EXPECT_EQ(got.substr(0, 29), want.substr(0, 29));
    EXPECT_EQ(got.substr(30), want.substr(30) + "\r\n");
  }

  std::string qmv = readFile("ABC0012.QMV");
  ASSERT_EQ(qmv.size(), 240u);
  std::string flagged = list[1];
  flagged[29] = '*';
  EXPECT_EQ(qmv, list[0] + flagged + list[2]);
}

TEST_F(CandidatePad, EntryGoneFromItsBoardListProducesNothing) {
  logcut::BoardRecord missingBoard = logcut::BoardRecord::makeFileBoard("GAMES", "  5", "Games");
  marks[1] = 1;  // file 9 is no longer in board 12's list
  marks[2] = 2;  // board 5 has no list file at all
  std::string before = readFile("ABC0012.QMV");
  run({candidate(tools, entryLine(9, "OLD", 900, "gone")), candidate(missingBoard, list[0])});

  EXPECT_FALSE(exists("pad/ABC_D.PAD"));  // empty after writing: removed
  EXPECT_EQ(readFile("ABC0012.DWN"), "");
  EXPECT_FALSE(exists("ABC0005.DWN")); // no list, no record file
  EXPECT_FALSE(exists("ABC0005.QMV"));
  EXPECT_EQ(readFile("ABC0012.QMV"), before);
}

} // namespace
} // namespace zelk::test
