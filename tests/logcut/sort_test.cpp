// Sorting and de-duplicating board list files.
#include "app/cutscreen.h"
#include "logcut/handlers.h"
#include "support/files.h"
#include "support/headless_context.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zelk;
using namespace zelk::logcut;

namespace {

using testsupport::slurp;

// An 80-byte entry: the number field as given (columns 1-4) and a tag that tells the
// captures apart.
std::string entry(const std::string& numberField, const std::string& tag) {
  std::string r = numberField + " FILE" + tag + ".LZH    12345    * ABC00012 " + tag;
  r.resize(80, ' ');
  return r;
}

std::string number4(int n) {
  std::string s = std::to_string(n);
  return std::string(4 - std::min<size_t>(4, s.size()), ' ') + s;
}

class SortTest : public ::testing::Test, public testsupport::HeadlessContext {
protected:
  std::string base(const std::string& name) { return (dir / name).string(); }
  void writeList(const std::string& name, const std::string& bytes) {
    testsupport::writeBytes(dir / (name + ".QMV"), bytes);
  }
  std::string sortList(const std::string& name, int sortSetting) {
    ctx.settings.SORT = sortSetting;
    SortBoardList(run, base(name));
    return slurp(dir / (name + ".QMV"));
  }

  testsupport::ScratchDir scratch{"zelk_sort"};
  const fs::path& dir = scratch.path();
  app::ScreenCutObserver cutScreen{ctx};
  RunState run{ctx, cutScreen};
};

TEST_F(SortTest, OneLinePerNumberLastCapturedWinsInTheChosenDirection) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> records; // number field, tag
    int sort;
    std::vector<std::string> expectedTags;
  };
  const std::vector<Case> cases{
      {{{"   3", "a"}, {"   1", "b"}, {"   3", "c"}, {"   2", "d"}}, 0, {"b", "d", "c"}},
      {{{"   3", "a"}, {"   1", "b"}, {"   3", "c"}, {"   2", "d"}}, 1, {"c", "d", "b"}},
      {{{"   3", "a"}, {"   1", "b"}, {"   3", "c"}, {"   2", "d"}}, 7, {"c", "d", "b"}},
      // Blank, zero and non-numeric fields are dropped; digits end at the first other byte.
      {{{"    ", "a"}, {"   0", "b"}, {"abc ", "c"}, {" 12x", "d"}, {"  5 ", "e"}}, 0, {"e", "d"}},
      // Numbers the index cannot hold are dropped; its bounds are kept.
      {{{"2501", "a"}, {"9999", "b"}, {"  -5", "c"}, {"2500", "d"}, {"   1", "e"}}, 0, {"e", "d"}},
      {{}, 0, {}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    std::string in, expected;
    for (const auto& [n, tag] : cases[i].records) in += entry(n, tag);
    for (const auto& tag : cases[i].expectedTags) {
      for (const auto& [n, t] : cases[i].records) {
        if (t == tag) expected = expected + entry(n, t);
      }
    }
    writeList("ABC0012", in);
    EXPECT_EQ(sortList("ABC0012", cases[i].sort), expected);
  }
  // The list is replaced, not left beside a work file, and the screen is left cleared.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"ABC0012.QMV"});
  for (int row = 1; row <= con.rows(); ++row) EXPECT_EQ(con.rowText(row), std::string(80, ' '));
}

TEST_F(SortTest, BoardsSortedOneAfterTheOtherKeepOnlyTheirOwnLines) {
  writeList("ABC0001", entry("  40", "a") + entry("  30", "b"));
  writeList("ABC0002", entry("   2", "c") + entry("   1", "d"));
  EXPECT_EQ(sortList("ABC0001", 0), entry("  30", "b") + entry("  40", "a"));
  EXPECT_EQ(sortList("ABC0002", 0), entry("   1", "d") + entry("   2", "c"));
}

TEST_F(SortTest, ShortLastRecordCountsFromHalfARecord) {
  const std::string full = entry("   2", "a");
  writeList("ABC0003", full + entry("   1", "b").substr(0, 40));
  EXPECT_EQ(sortList("ABC0003", 0), entry("   1", "b").substr(0, 40) + std::string(40, ' ') + full);
  writeList("ABC0003", full + entry("   1", "b").substr(0, 39));
  EXPECT_EQ(sortList("ABC0003", 0), full);
}

// A board captured sixteen times in one run: 40000 records, more than a 16-bit record number
// reaches. The result must be that of the last capture alone.
TEST_F(SortTest, FortyThousandAppendedRecordsSortLikeTheirDeduplicatedCopy) {
  constexpr int kNumbers = 2500, kCaptures = 16;
  std::string appended, lastCapture, expectedUp, expectedDown;
  for (int c = 1; c <= kCaptures; ++c) {
    for (int i = 0; i < kNumbers; ++i) {
      int n = 1 + (i * 7919 + c * 13) % kNumbers; // every number once per capture, shuffled
      std::string r = entry(number4(n), "c" + std::to_string(c));
      appended += r;
      if (c == kCaptures) lastCapture += r;
    }
  }
  for (int n = 1; n <= kNumbers; ++n) expectedUp += entry(number4(n), "c16");
  for (int n = kNumbers; n >= 1; --n) expectedDown += entry(number4(n), "c16");
  ASSERT_EQ(appended.size(), 40000u * 80);

  for (int sort : {0, 1}) {
    SCOPED_TRACE(sort);
    writeList("ABC0004", appended);
    writeList("ABC0005", lastCapture);
    std::string fromAppended = sortList("ABC0004", sort);
    EXPECT_EQ(fromAppended, sortList("ABC0005", sort));
    EXPECT_EQ(fromAppended, sort == 0 ? expectedUp : expectedDown);
  }
}

TEST_F(SortTest, MissingListBecomesEmpty) {
  EXPECT_EQ(sortList("ABC0009", 0), "");
  EXPECT_TRUE(fs::exists(dir / "ABC0009.QMV"));
}

} // namespace
