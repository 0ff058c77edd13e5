// DOS path translation, host name encodings and the DOS pattern rules.
#include "platform/files.h"
#include "platform/process.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace zelk::platform;

namespace {

// A private temporary tree; C: and D: map into it while it lives.
struct TempTree {
  fs::path root;
  TempTree() {
    std::string tmpl = (fs::temp_directory_path() / "zelk-path-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    fs::create_directories(root / "c");
    fs::create_directories(root / "d");
    std::string drives = "C=" + (root / "c").string() + ";d=" + (root / "d").string() + "/;bad;Q=";
    ::setenv("ZELK_DRIVES", drives.c_str(), 1);
    reloadDriveMap();
  }
  ~TempTree() {
    ::unsetenv("ZELK_DRIVES");
    reloadDriveMap();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void touch(const fs::path& rel, const std::string& bytes = "x") {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel, std::ios::binary) << bytes;
  }
  std::string host(const std::string& rel) const { return (root / rel).string(); }
};

TEST(DosPath, Translation) {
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

TEST(DosPath, DrivesAndHostPaths) {
  TempTree t;
  t.touch("c/zelk/abc/abc0012.qmv");
  EXPECT_EQ(mappedDrives(), (std::vector<char>{'C', 'D'}));
  EXPECT_FALSE(hasUnmappedDrive("C:\\X"));
  EXPECT_FALSE(hasUnmappedDrive("A:\\X"));
  EXPECT_TRUE(hasUnmappedDrive("e:\\X"));
  EXPECT_FALSE(hasUnmappedDrive("\\HOME\\X"));

  // A host path that the program upper-cased still reaches the lower-case tree.
  std::string upper = t.host("c/zelk/abc/");
  for (auto& ch : upper)
    ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string host;
  ASSERT_EQ(resolvePath(upper + "ABC0012.QMV", host), kOk);
  EXPECT_EQ(host, t.host("c/zelk/abc/abc0012.qmv"));
  std::string dosStyle = upper;
  for (auto& ch : dosStyle)
    if (ch == '/')
      ch = '\\';
  EXPECT_TRUE(fileExists(dosStyle + "abc0012.qmv"));

  // Unmapped A: is the private scratch directory.
  ASSERT_EQ(resolvePath("A:\\ZELKTEXT.TMP", host), kOk);
  EXPECT_EQ(host, privateScratchDir() + "/ZELKTEXT.TMP");
}

TEST(DosPath, CaseVariantsGiveAFixedChoice) {
  TempTree t;
  for (const char* n : {"dup.txt", "Dup.txt", "DUP.TXT"})
    t.touch(std::string("c/") + n);
  std::string host;
  ASSERT_EQ(resolvePath("C:\\dup.txt", host), kOk);
  EXPECT_EQ(host, t.host("c/dup.txt")); // the exact spelling first
  ASSERT_EQ(resolvePath("C:\\Dup.TXT", host), kOk);
  EXPECT_EQ(host, t.host("c/DUP.TXT")); // otherwise the smallest name
  std::vector<DirEntry> found;
  ASSERT_EQ(findFiles("C:\\DUP.tXt", found), kOk);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "DUP.TXT");
}

TEST(DosPath, ShiftJisNamesOnTheHost) {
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
  for (const auto& e : found)
    names.push_back(e.name);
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

} // namespace
