// The candidate-list form of the download pad: entries gathered from several boards are found
// again in their board list files by file number.
#include "filelist/filelist.h"
#include "support/files.h"
#include "support/scratch_net.h"
#include "support/sjis_literal.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zelk::test {
namespace {

using testsupport::trimmed;

// An archive's entry uploaded by ABC00034.
std::string entryLine(int number, const std::string& base, long size, const std::string& comment) {
  return testsupport::entryLine(number, base, "LZH", size, "ABC00034", comment);
}

class CandidatePad : public ::testing::Test, public testsupport::ScratchNet {
protected:
  CandidatePad() : ScratchNet("zelk_filelist") {}
  std::vector<int> marks = std::vector<int>(2501, 0);
  netdb::BoardRecord tools = netdb::BoardRecord::makeFileBoard("TOOLS", " 12", "Tools");
  std::vector<std::string> list{entryLine(1, "ALPHA", 1000, "first"),
                                entryLine(2, "BETA", 2000, SJ("二番目のファイル")),
                                entryLine(3, "GAMMA", 3000, "third")};

  void SetUp() override {
    std::filesystem::create_directories(dir / "pad");
    ctx.settings.PAD = dir.string() + "/pad";
    std::string bytes;
    for (const std::string& l : list) bytes += l;
    writeFile("ABC0012.QMV", bytes);
  }
  void writeFile(const std::string& name, const std::string& bytes) {
    testsupport::writeBytes(dir / name, bytes);
  }
  std::string readFile(const std::string& name) const { return testsupport::slurp(dir / name); }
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
  std::string candidate(const netdb::BoardRecord& board, const std::string& line) const {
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

// A board list that cannot be read gives no blank pad lines or record lines, and is reported.
TEST_F(CandidatePad, UnreadableBoardListWritesNothing) {
  marks[1] = 1;
  marks[2] = 2;
  EXPECT_THROW(filelist::WriteDownloadPad(ctx, ctx.settings.MAKE_DIR + "ABC0099.QMV", 2, tools,
                                          ctx.settings.MAKE_DIR + "ABC0012.DWN", marks),
               platform::KeyScriptExhausted); // the failure waits for a key
  EXPECT_NE(con.dump().find("ABC0099.QMV"), std::string::npos) << con.dump();
  EXPECT_NE(ctx.lastError, 0);
  EXPECT_FALSE(exists("pad/ABC_D.PAD"));
  EXPECT_EQ(readFile("ABC0012.DWN"), "");
}

TEST_F(CandidatePad, TwinOfAMarkedEntryIsDiscardedWithIt) {
  marks[1] = 1;
  run({candidate(tools, list[1]), candidate(tools, list[1]), candidate(tools, list[2])});

  EXPECT_EQ(marks[2], 2); // the twin
  EXPECT_EQ(marks[3], 0); // a different entry stays unmarked
  EXPECT_EQ(readFile("pad/ABC_D.PAD"),
            "TOOLS 2             ; BETA    .LZH " + SJ("二番目のファイル") + "\r\n");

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

// Only the whole entry (all but its number) makes a twin: another upload under the same name
// is a different file and stays unmarked.
TEST_F(CandidatePad, OnlyTheWholeEntryIsATwin) {
  struct Case {
    const char* what;
    std::string other;
    int mark;
  } cases[] = {
      {"the same entry", entryLine(4, "ALPHA", 1000, "first"), 2},
      {"another size", entryLine(4, "ALPHA", 5555, "first"), 0},
      {"another comment", entryLine(4, "ALPHA", 1000, "another upload"), 0},
      {"another uploader", testsupport::entryLine(4, "ALPHA", "LZH", 1000, "ABC00099", "first"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "pad" / "ABC_D.PAD");
    std::fill(marks.begin(), marks.end(), 0);
    marks[1] = 1;
    run({candidate(tools, list[0]), candidate(tools, c.other)});
    EXPECT_EQ(marks[2], c.mark);
    EXPECT_EQ(readFile("pad/ABC_D.PAD"), "TOOLS 1             ; ALPHA   .LZH first\r\n");
  }
}

TEST_F(CandidatePad, EntryGoneFromItsBoardListProducesNothing) {
  netdb::BoardRecord missingBoard = netdb::BoardRecord::makeFileBoard("GAMES", "  5", "Games");
  marks[1] = 1; // file 9 is no longer in board 12's list
  marks[2] = 2; // board 5 has no list file at all
  std::string before = readFile("ABC0012.QMV");
  run({candidate(tools, entryLine(9, "OLD", 900, "gone")), candidate(missingBoard, list[0])});

  EXPECT_FALSE(exists("pad/ABC_D.PAD")); // empty after writing: removed
  EXPECT_EQ(readFile("ABC0012.DWN"), "");
  EXPECT_FALSE(exists("ABC0005.DWN")); // no list, no record file
  EXPECT_FALSE(exists("ABC0005.QMV"));
  EXPECT_EQ(readFile("ABC0012.QMV"), before);
}

// Leaving a list with marks changes the pad, the .DWN and the .QMV together or not at all: one
// of them that cannot grow (a file-size limit reached) leaves all three as they were, and the
// screen names it.
TEST_F(CandidatePad, AFileThatCannotGrowLeavesPadRecordsAndFlagsAsTheyWere) {
  const std::string full(8192, 'x');
  for (const char* file : {"pad/ABC_D.PAD", "ABC0012.DWN"}) {
    SCOPED_TRACE(file);
    SetUp();
    writeFile("pad/ABC_D.PAD", "TOOLS 9 ; HAND.LZH by hand\r\n");
    writeFile("ABC0012.DWN", "");
    writeFile(file, full);
    const std::string pad = readFile("pad/ABC_D.PAD"), dwn = readFile("ABC0012.DWN"),
                      qmv = readFile("ABC0012.QMV");
    marks.assign(marks.size(), 0);
    marks[1] = 1;
    marks[2] = 2;
    ctx.lastError = 0;
    {
      const testsupport::ScopedFileSizeLimit limit(full.size());
      // The failure is shown until a key is pressed: the script runs dry there.
      EXPECT_THROW(run({candidate(tools, list[0]), candidate(tools, list[1])}), platform::KeyScriptExhausted);
    }
    EXPECT_EQ(readFile("pad/ABC_D.PAD"), pad);
    EXPECT_EQ(readFile("ABC0012.DWN"), dwn);
    EXPECT_EQ(readFile("ABC0012.QMV"), qmv);
    EXPECT_NE(ctx.lastError, 0);
    EXPECT_NE(con.dump().find(std::filesystem::path(file).filename().string()), std::string::npos)
        << con.dump();
  }
}

} // namespace
} // namespace zelk::test
