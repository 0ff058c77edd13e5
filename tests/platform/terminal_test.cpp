// Whether a terminal can take the full screen: terminfo entries with and without cursor
// addressing, in both compiled formats.
#include "platform/terminal.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace zelk::platform;
namespace fs = std::filesystem;

namespace {

void put16(std::string& b, int v) {
  b += static_cast<char>(v & 0xFF);
  b += static_cast<char>((v >> 8) & 0xFF);
}

// A compiled terminfo entry: magic (0432 16-bit numbers, 01036 32-bit), an odd-length name
// so the number section needs its pad byte, three booleans, two numbers and the given string
// offsets (-1 absent, -2 cancelled).
std::string entry(int magic, const std::vector<int>& stringOffsets) {
  const std::string names = "tt|test terminal"; // 16 bytes + NUL = 17: odd
  std::string b;
  put16(b, magic);
  put16(b, static_cast<int>(names.size() + 1));
  put16(b, 3);
  put16(b, 2);
  put16(b, static_cast<int>(stringOffsets.size()));
  put16(b, 8);
  b += names + '\0';
  b += std::string("\1\0\1", 3);
  if (b.size() % 2) b += '\0';
  for (int i = 0; i < 2; ++i) b += std::string(magic == 01036 ? 4 : 2, '\x07');
  for (int off : stringOffsets) put16(b, off & 0xFFFF);
  b += std::string("\x1b[%p1H\0", 8);
  return b;
}

std::vector<int> strings(int cup) {
  std::vector<int> s(14, -1);
  s[10] = cup;
  return s;
}

class Terminfo : public testing::Test {
protected:
  zelk::testsupport::ScratchDir scratch{"zelk_terminfo"};
  const fs::path& dir = scratch.path();
  void write(const std::string& letterDir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir / letterDir);
    std::ofstream(dir / letterDir / name, std::ios::binary) << bytes;
  }
};

TEST_F(Terminfo, CursorAddressingOfAnEntry) {
  write("a", "addr", entry(0432, strings(0)));
  write("a", "addr32", entry(01036, strings(0)));
  write("n", "nocup", entry(0432, strings(-1)));
  write("c", "cancelled", entry(0432, strings(-2)));
  write("s", "short", entry(0432, std::vector<int>(5, 0))); // ends before cup
  write("68", "hexdir", entry(0432, strings(0)));           // "h" as its hexadecimal directory
  write("b", "broken", "not terminfo");
  const std::vector<std::string> dirs{(dir / "missing").string(), dir.string()};
  struct Case {
    const char* term;
    CursorAddressing want;
    const char* refusal;
  } cases[] = {
      {"addr", CursorAddressing::Yes, ""},
      {"addr32", CursorAddressing::Yes, ""},
      {"hexdir", CursorAddressing::Yes, ""},
      {"nocup", CursorAddressing::No,
       "端末 TERM=nocup はカーソル位置を指定できないため、全画面を表示できません。"},
      {"cancelled", CursorAddressing::No,
       "端末 TERM=cancelled はカーソル位置を指定できないため、全画面を表示できません。"},
      {"short", CursorAddressing::No,
       "端末 TERM=short はカーソル位置を指定できないため、全画面を表示できません。"},
      // Nothing known: not refused on a guess.
      {"broken", CursorAddressing::Unknown, ""},
      {"unlisted", CursorAddressing::Unknown, ""},
      {"../a/addr", CursorAddressing::Unknown, ""},
      // dumb and an empty TERM are refused whatever the database says.
      {"dumb", CursorAddressing::Unknown,
       "端末 TERM=dumb はカーソル位置を指定できないため、全画面を表示できません。"},
      {"", CursorAddressing::Unknown, "端末の種類 (TERM) が設定されていないため、全画面を表示できません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    EXPECT_EQ(terminfoCursorAddressing(c.term, dirs), c.want);
    EXPECT_EQ(cursorAddressingRefusal(c.term, dirs), c.refusal);
  }
}

TEST(TerminfoDirs, EnvironmentFirstThenTheSystem) {
  const char* home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  ::setenv("TERMINFO", "/ti", 1);
  ::setenv("HOME", "/home/u", 1);
  ::setenv("TERMINFO_DIRS", "/a::/b", 1);
  const std::vector<std::string> got = terminfoDirs();
  ::unsetenv("TERMINFO");
  ::unsetenv("TERMINFO_DIRS");
  if (home)
    ::setenv("HOME", savedHome.c_str(), 1);
  else
    ::unsetenv("HOME");
  ASSERT_GE(got.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4),
            (std::vector<std::string>{"/ti", "/home/u/.terminfo", "/a", "/etc/terminfo"}));
  EXPECT_EQ(got.back(), "/usr/lib/terminfo");
  EXPECT_NE(std::find(got.begin(), got.end(), "/b"), got.end());
}

} // namespace
