// DOS path translation, host name encodings and the DOS pattern rules.
#include "platform/files.h"
#include "platform/namecache.h"
#include "platform/process.h"
#include "support/drives.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zelk::platform;

namespace {

// A private temporary tree; C: and D: map into it while it lives.
struct TempTree {
  zelk::testsupport::ScratchDir scratch{"zelk-path"};
  const fs::path& root = scratch.path();
  std::optional<zelk::testsupport::ScopedDrives> drives;
  TempTree() {
    fs::create_directories(root / "c");
    fs::create_directories(root / "d");
    drives.emplace("C=" + (root / "c").string() + ";d=" + (root / "d").string() + "/;bad;Q=");
  }
  void touch(const fs::path& rel, const std::string& bytes = "x") {
    zelk::testsupport::writeBytes(root / rel, bytes);
  }
  std::string host(const std::string& rel) const { return (root / rel).string(); }
};

// The lookup rules hold alike without a name cache and with one in use.
class DosPathRules : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    if (GetParam()) {
      cache_.emplace();
      use_.emplace(*cache_);
    }
  }

private:
  std::optional<NameCache> cache_;
  std::optional<UseNameCache> use_;
};
INSTANTIATE_TEST_SUITE_P(Lookup, DosPathRules, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Cached" : "Listed"; });

TEST_P(DosPathRules, Translation) {
  TempTree t;
  t.touch("c/zelk/abc/abc0012.qmv");
  fs::create_directories(t.root / "d" / "Mixed");
  struct Case {
    std::string dos;
    int err;
    std::string host; // relative to the tree, when err == 0
  };
  const Case cases[] = {
      {"C:\\ZELK\\ABC\\ABC0012.QMV", 0, "c/zelk/abc/abc0012.qmv"},
      {"c:/zelk/abc/abc0012.qmv", 0, "c/zelk/abc/abc0012.qmv"},
      {"C:\\ZELK\\ABC\\", 0, "c/zelk/abc"},
      {"C:\\ZELK\\ABC\\NEW.TXT", 0, "c/zelk/abc/NEW.TXT"}, // new names as spelled
      {"C:ZELK\\ABC", 0, "c/zelk/abc"},                    // a bare drive means its root here
      {"C:", 0, "c"},
      {"C:\\ZELK\\..\\ZELK\\.\\ABC", 0, "c/zelk/abc"},
      {"C:\\..\\..\\ETC", 0, "c/ETC"}, // ".." stops at the drive's root
      {"D:\\MIXED\\X", 0, "d/Mixed/X"},
      {"C:\\NOPE\\X.TXT", kPathNotFound, ""},
      {"C:\\ZELK\\ABC\\ABC0012.QMV\\X", kPathNotFound, ""},
      {"E:\\X.TXT", kPathNotFound, ""}, // unmapped
      {"Q:\\X.TXT", kPathNotFound, ""}, // an empty mapping maps nothing
      {"", kBadFileName, ""},
      {std::string("C:\\A\0B", 6), kBadFileName, ""},
      {"C:\\A|B", kBadFileName, ""},
      {"C:\\A*B", kBadFileName, ""},
      {"C:\\A?\\B", kBadFileName, ""},
      {"C:\\A:B", kBadFileName, ""},
      {"C:\\A\tB", kBadFileName, ""},
  };
  for (const auto& c : cases) {
    std::string host = "untouched";
    EXPECT_EQ(resolvePath(c.dos, host), c.err) << c.dos;
    EXPECT_EQ(host, c.err == 0 ? t.host(c.host) : "untouched") << c.dos;
  }
}

TEST_P(DosPathRules, DrivesAndHostPaths) {
  TempTree t;
  t.touch("c/zelk/abc/abc0012.qmv");
  EXPECT_EQ(mappedDrives(), (std::vector<char>{'C', 'D'}));
  EXPECT_FALSE(hasUnmappedDrive("C:\\X"));
  EXPECT_FALSE(hasUnmappedDrive("A:\\X"));
  EXPECT_TRUE(hasUnmappedDrive("e:\\X"));
  EXPECT_FALSE(hasUnmappedDrive("\\HOME\\X"));

  // A host path that the program upper-cased still reaches the lower-case tree.
  std::string upper = t.host("c/zelk/abc/");
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string host;
  ASSERT_EQ(resolvePath(upper + "ABC0012.QMV", host), kOk);
  EXPECT_EQ(host, t.host("c/zelk/abc/abc0012.qmv"));
  std::string dosStyle = upper;
  for (auto& ch : dosStyle)
    if (ch == '/') ch = '\\';
  EXPECT_TRUE(fileExists(dosStyle + "abc0012.qmv"));

  // Unmapped A: is the private scratch directory. The name is one that nothing else puts
  // there (zelk leaves a ZELKtext.tmp after a failed compose, which this lookup would find).
  const std::string probe = "PRB" + std::to_string(::getpid()) + ".TMP";
  ASSERT_EQ(resolvePath("A:\\" + probe, host), kOk);
  EXPECT_EQ(host, privateScratchDir() + "/" + probe);
}

TEST_P(DosPathRules, CaseVariantsGiveAFixedChoice) {
  TempTree t;
  for (const char* n : {"dup.txt", "Dup.txt", "DUP.TXT", "mix.TXT", "Mix.txt"})
    t.touch(std::string("c/") + n);
  std::string host;
  ASSERT_EQ(resolvePath("C:\\dup.txt", host), kOk);
  EXPECT_EQ(host, t.host("c/dup.txt")); // the exact spelling first
  ASSERT_EQ(resolvePath("C:\\Dup.TXT", host), kOk);
  EXPECT_EQ(host, t.host("c/DUP.TXT")); // otherwise the smallest name
  ASSERT_EQ(resolvePath("C:\\MIX.TXT", host), kOk);
  EXPECT_EQ(host, t.host("c/Mix.txt"));
  std::vector<DirEntry> found;
  ASSERT_EQ(findFiles("C:\\DUP.tXt", found), kOk);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "DUP.TXT");
}

TEST_P(DosPathRules, ShiftJisNamesOnTheHost) {
  TempTree t;
  // Stored as UTF-8 on disk, listed back as Shift-JIS.
  ASSERT_EQ(writeFileAtomic(SJ("C:\\ABC.ﾎｿｸ"), "data"), kOk);
  EXPECT_TRUE(fs::exists(t.root / "c" / "ABC.ﾎｿｸ"));
  ASSERT_EQ(makeDirectory(SJ("C:\\表示")), kOk); // 95h 5Ch: the trail byte is not a separator
  EXPECT_TRUE(fs::is_directory(t.root / "c" / "表示"));
  ASSERT_EQ(writeFileAtomic(SJ("C:\\表示\\ソフト.txt"), "y"), kOk);
  EXPECT_TRUE(fs::exists(t.root / "c" / "表示" / "ソフト.txt"));

  // A name copied from a DOS disk with its Shift-JIS bytes is matched by those bytes.
  t.touch(std::string("c/") + SJ("ソ.TXT"));
  EXPECT_TRUE(fileExists(SJ("C:\\ソ.txt")));

  // Only ASCII letters fold: ア (83h 41h) is not ヂ (83h 61h).
  t.touch("c/ヂ.TXT");
  EXPECT_FALSE(fileExists(SJ("C:\\ア.txt")));
  EXPECT_TRUE(fileExists(SJ("C:\\ヂ.txt")));

  std::vector<DirEntry> found;
  ASSERT_EQ(findFiles("C:\\*.*", found), kOk);
  std::vector<std::string> names;
  for (const auto& e : found) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{SJ("ABC.ﾎｿｸ"), SJ("ソ.TXT"), SJ("ヂ.TXT"), SJ("表示")}));
}

TEST(DosPath, Patterns) {
  struct Case {
    std::string pattern, name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "ABC", true},
      {"*.*", "abc.txt", true},
      {"*", "ABC", true},
      {"*", "ABC.TXT", false}, // no dot in the pattern: no extension in the name
      {"*.", "ABC", true},
      {"*.", "ABC.TXT", false},
      {"ABC*", "abcdef", true},
      {"ABC*", "ABC.LOG", false},
      {"ABC*.LOG", "abc0102.log", true},
      {"ABC*.LOG", "XABC0102.LOG", false},
      {"ABC????.LOG", "ABC0102.LOG", true},
      {"ABC????.LOG", "ABC01.LOG", true}, // trailing "?" may match nothing
      {"ABC????.LOG", "ABC01023.LOG", false},
      {"A?C", "AXC", true},
      {"A?C", "AC", false},
      {"A*Z.TXT", "ABC.TXT", true}, // what follows "*" in a field is ignored
      {"*.QMV", "ABC0012.QMV", true},
      {"*.QMV", "ABC0012.QMVX", false},
      {"*.GZ", "A.TAR.GZ", true},
      {"?.TXT", "AB.TXT", false},
      {"?.TXT", SJ("ア.TXT"), true}, // "?" is one character, single or double byte
      {SJ("*.ﾎｿｸ"), SJ("ABC.ﾎｿｸ"), true},
      {SJ("ア*"), SJ("ヂ"), false},
      {"ABC.QMV", "abc.qmv", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(matchDosPattern(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

// ---- The name cache ---------------------------------------------------------------------

// A tree with a cache in use whose maps trust a listing for a minute, so that only changes
// to a directory make it list again.
struct CachedTree : TempTree {
  NameCache cache{60 * 1000};
  UseNameCache use{cache};

  std::string resolved(const std::string& dos) {
    std::string host;
    return resolvePath(dos, host) == kOk ? host : "error";
  }
  std::string lengthOf(const std::string& dos) {
    long size = -1;
    return fileSize(dos, size) == kOk ? std::to_string(size) : "missing";
  }
};

void posixCreate(const std::string& path) { ::close(::open(path.c_str(), O_WRONLY | O_CREAT, 0644)); }

TEST(NameCache, SeesChangesByUsAndByOthers) {
  struct Case {
    const char* what;
    std::function<void(CachedTree&)> change;
    long listings; // further directory listings the lookups below need
    std::vector<std::pair<std::string, std::string>> lookups; // DOS path -> host path in the tree
  };
  const Case cases[] = {
      {"we create",
       [](CachedTree&) { ASSERT_EQ(writeFileAtomic("C:\\BOX\\beta.txt", "b"), kOk); },
       0,
       {{"C:\\BOX\\BETA.TXT", "c/box/beta.txt"}, {"C:\\BOX\\ALPHA.TXT", "c/box/alpha.txt"}}},
      {"we append to a new file",
       [](CachedTree&) {
         File f;
         ASSERT_EQ(f.open("C:\\BOX\\delta.log", OpenMode::Append), kOk);
       },
       0,
       {{"C:\\BOX\\DELTA.LOG", "c/box/delta.log"}}},
      {"we rename",
       [](CachedTree&) { ASSERT_EQ(renameFile("C:\\BOX\\ALPHA.TXT", "C:\\BOX\\gamma.txt"), kOk); },
       0,
       {{"C:\\BOX\\ALPHA.TXT", "c/box/ALPHA.TXT"}, {"C:\\BOX\\GAMMA.TXT", "c/box/gamma.txt"}}},
      {"we delete",
       [](CachedTree&) { ASSERT_EQ(deleteFiles("C:\\BOX\\ALPHA.TXT"), kOk); },
       0,
       {{"C:\\BOX\\ALPHA.TXT", "c/box/ALPHA.TXT"}}},
      {"we make a directory",
       [](CachedTree&) { ASSERT_EQ(makeDirectory("C:\\BOX\\sub"), kOk); },
       1, // its own
       {{"C:\\BOX\\SUB\\X", "c/box/sub/X"}}},
      {"another creates",
       [](CachedTree& t) { posixCreate(t.host("c/box/beta.txt")); },
       1,
       {{"C:\\BOX\\BETA.TXT", "c/box/beta.txt"}}},
      {"another renames",
       [](CachedTree& t) { ::rename(t.host("c/box/alpha.txt").c_str(), t.host("c/box/gamma.txt").c_str()); },
       1,
       {{"C:\\BOX\\ALPHA.TXT", "c/box/ALPHA.TXT"}, {"C:\\BOX\\GAMMA.TXT", "c/box/gamma.txt"}}},
      {"another deletes",
       [](CachedTree& t) { ::unlink(t.host("c/box/alpha.txt").c_str()); },
       1,
       {{"C:\\BOX\\ALPHA.TXT", "c/box/ALPHA.TXT"}}},
      {"another adds a case variant",
       [](CachedTree& t) { posixCreate(t.host("c/box/ALPHA.txt")); },
       1,
       {{"C:\\BOX\\Alpha.TXT", "c/box/ALPHA.txt"}}}, // the smaller name now
      {"another puts a new directory in its place",
       [](CachedTree& t) {
         ::rename(t.host("c/box").c_str(), t.host("c/old").c_str());
         fs::create_directories(t.root / "c" / "box");
         posixCreate(t.host("c/box/Alpha.txt"));
       },
       2,
       {{"C:\\BOX\\ALPHA.TXT", "c/box/Alpha.txt"}}},
  };
  for (const Case& c : cases) {
    CachedTree t;
    t.touch("c/box/alpha.txt");
    ASSERT_EQ(t.resolved("C:\\BOX\\ALPHA.TXT"), t.host("c/box/alpha.txt")) << c.what;
    const long before = t.cache.listings();
    c.change(t);
    for (const auto& [dos, host] : c.lookups)
      EXPECT_EQ(t.resolved(dos), t.host(host)) << c.what << ": " << dos;
    EXPECT_EQ(t.cache.listings() - before, c.listings) << c.what;
  }
}

// A directory is resolved once and then kept; one that has gone or been replaced under the
// same DOS name is found again.
TEST(NameCache, KeptDirectoryRemovedAndMadeAgain) {
  struct Case {
    const char* what;
    std::function<void(CachedTree&)> change;
    std::string dos, host;
  };
  const std::string prof = "c/zelk/abc/prof";
  const Case cases[] = {
      {"nothing changes", [](CachedTree&) {}, "C:\\ZELK\\ABC\\PROF\\ABC0001.PRF", prof + "/abc0001.prf"},
      {"we add a file",
       [](CachedTree&) { ASSERT_EQ(writeFileAtomic("C:\\ZELK\\ABC\\PROF\\NEW.PRF", "n"), kOk); },
       "C:\\ZELK\\ABC\\PROF\\new.prf", prof + "/NEW.PRF"},
      {"another makes it anew in other case",
       [&](CachedTree& t) {
         fs::remove_all(t.root / prof);
         t.touch("c/zelk/abc/PROF/abc0001.prf");
       },
       "C:\\ZELK\\ABC\\PROF\\ABC0001.PRF", "c/zelk/abc/PROF/abc0001.prf"},
      {"another makes it again, same name",
       [&](CachedTree& t) {
         fs::remove_all(t.root / prof);
         t.touch(prof + "/Abc0001.prf");
       },
       "C:\\ZELK\\ABC\\PROF\\ABC0001.PRF", prof + "/Abc0001.prf"},
      {"the parent goes and comes back in other case",
       [](CachedTree& t) {
         fs::remove_all(t.root / "c/zelk/abc");
         t.touch("c/zelk/Abc/Prof/abc0001.prf");
       },
       "C:\\ZELK\\ABC\\PROF\\ABC0001.PRF", "c/zelk/Abc/Prof/abc0001.prf"},
      {"we remove it, another makes it in other case",
       [&](CachedTree& t) {
         ::unlink(t.host(prof + "/abc0001.prf").c_str());
         ASSERT_EQ(removeDirectory("C:\\ZELK\\ABC\\PROF"), kOk);
         t.touch("c/zelk/abc/PROF/x.prf");
       },
       "C:\\ZELK\\ABC\\PROF\\X.PRF", "c/zelk/abc/PROF/x.prf"},
      {"the directory becomes a file",
       [&](CachedTree& t) {
         fs::remove_all(t.root / prof);
         t.touch(prof);
       },
       "C:\\ZELK\\ABC\\PROF\\ABC0001.PRF", "error"},
  };
  for (const Case& c : cases) {
    CachedTree t;
    t.touch(prof + "/abc0001.prf");
    ASSERT_EQ(t.resolved("C:\\ZELK\\ABC\\PROF\\ABC0001.PRF"), t.host(prof + "/abc0001.prf")) << c.what;
    c.change(t);
    EXPECT_EQ(t.resolved(c.dos), c.host == "error" ? c.host : t.host(c.host)) << c.what;
    // A name missing from the directory is spelled as asked, in the directory found.
    const std::string created =
        c.host == "error" ? "error" : t.host(fs::path(c.host).parent_path().string() + "/MISSING.PRF");
    EXPECT_EQ(t.resolved("C:\\ZELK\\ABC\\PROF\\MISSING.PRF"), created) << c.what;
  }
}

TEST(NameCache, ListsEachDirectoryOnceForRepeatedOpens) {
  CachedTree t;
  t.touch("c/zelk/abc/abc0012.qmv", std::string(80, 'r'));
  t.touch("c/zelk/abc/newfiles.zek");
  fs::create_directories(t.root / "c" / "zelk" / "abc" / "prof");
  for (int round = 0; round < 20; ++round) {
    std::string profile = "C:\\ZELK\\ABC\\PROF\\ABC000" + std::to_string(10 + round) + ".PRF";
    ASSERT_EQ(writeFileAtomic(profile, "p"), kOk);
    EXPECT_EQ(t.lengthOf(profile), "1");
    EXPECT_EQ(t.lengthOf("C:\\ZELK\\ABC\\ABC0012.QMV"), "80");
    File f;
    ASSERT_EQ(f.open("C:\\ZELK\\ABC\\NEWFILES.ZEK", OpenMode::Random, 160), kOk);
    ASSERT_EQ(f.writeRecord(round + 1, std::string(160, 'n')), kOk);
  }
  EXPECT_EQ(t.lengthOf("C:\\ZELK\\ABC\\newfiles.zek"), std::to_string(20 * 160));
  EXPECT_EQ(t.cache.listings(), 4); // c, zelk, abc and prof
}

TEST(NameCache, AnOldListingIsTakenAgain) {
  // A change by another process within our own change of the directory leaves no trace in its
  // time stamps that the map has not taken: the listing's age bounds how long it is missed.
  TempTree t;
  NameCache cache(50);
  UseNameCache use(cache);
  t.touch("c/box/alpha.txt");
  t.touch("c/box/omega.txt");
  std::string host;
  ASSERT_EQ(resolvePath("C:\\BOX\\ALPHA.TXT", host), kOk);
  posixCreate(t.host("c/box/beta.txt"));
  ASSERT_EQ(writeFileAtomic("C:\\BOX\\omega.txt", "o"), kOk); // found as spelled: no look at the map
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  ASSERT_EQ(resolvePath("C:\\BOX\\BETA.TXT", host), kOk);
  EXPECT_EQ(host, t.host("c/box/beta.txt"));
}

TEST(NameCache, OneInUseAtATime) {
  TempTree t;
  t.touch("c/box/alpha.txt");
  NameCache outer(60 * 1000), inner(60 * 1000);
  std::string host;
  {
    UseNameCache useOuter(outer);
    {
      UseNameCache useInner(inner);
      ASSERT_EQ(resolvePath("C:\\BOX\\ALPHA.TXT", host), kOk);
    }
    ASSERT_EQ(resolvePath("C:\\BOX\\ALPHA.TXT", host), kOk);
  }
  ASSERT_EQ(resolvePath("C:\\BOX\\ALPHA.TXT", host), kOk); // none: listed, counted nowhere
  EXPECT_EQ(host, t.host("c/box/alpha.txt"));
  EXPECT_EQ(inner.listings(), 2);
  EXPECT_EQ(outer.listings(), 2);
}

} // namespace
