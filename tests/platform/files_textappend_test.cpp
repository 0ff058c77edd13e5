// Appending to a text file the user edits: a last line left without its line end is closed
// first, so the appended line never fuses with it.
#include "platform/files_textappend.h"
#include "platform/txn.h"
#include "support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zelk::platform;
namespace fs = std::filesystem;

namespace {

class TextAppend : public testing::Test {
protected:
  zelk::testsupport::ScratchDir scratch{"zelk_textappend"};
  const fs::path& dir = scratch.path();
  std::string path = (dir / "SEND.TXT").string();
  void put(const std::optional<std::string>& bytes) {
    fs::remove(path);
    if (bytes) std::ofstream(path, std::ios::binary) << *bytes;
  }
  std::string get() const { return zelk::testsupport::slurp(path); }
};

TEST_F(TextAppend, ClosesALastLineLeftOpen) {
  struct Case {
    const char* what;
    std::optional<std::string> before;
    std::string after;
  } cases[] = {
      {"missing", std::nullopt, "UM;Y;hello\r\n"},
      {"empty", std::string(), "UM;Y;hello\r\n"},
      {"ends in CR LF", std::string("/es\r\n"), "/es\r\nUM;Y;hello\r\n"},
      {"ends in LF", std::string("/es\n"), "/es\nUM;Y;hello\r\n"},
      {"no line end", std::string("/es"), "/es\r\nUM;Y;hello\r\n"},
      {"a lone CR", std::string("/es\r"), "/es\r\r\nUM;Y;hello\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(c.before);
    EXPECT_EQ(appendTextLines(path, {"UM;Y;hello"}), kOk);
    EXPECT_EQ(get(), c.after);
    // The open-and-stream form adds the same line end.
    put(c.before);
    File f;
    ASSERT_EQ(openTextForAppend(f, path), kOk);
    EXPECT_EQ(f.writeLine("UM;Y;hello"), kOk);
    EXPECT_EQ(f.close(), kOk);
    EXPECT_EQ(get(), c.after);
  }
}

TEST_F(TextAppend, FailureChangesNothing) {
  const std::string blocked = (dir / "file" / "SEND.TXT").string(); // parent is a regular file
  std::ofstream(dir / "file") << "x";
  EXPECT_NE(appendTextLines(blocked, {"a"}), kOk);
  File f;
  EXPECT_NE(openTextForAppend(f, blocked), kOk);
  EXPECT_FALSE(f.isOpen());
  EXPECT_EQ(std::ifstream(dir / "file").rdbuf()->sgetc(), 'x');
}

// A write that fails (here: past the file-size limit) leaves a file that was not there missing,
// not empty: an empty pad would be taken for one the user keeps.
TEST_F(TextAppend, AFailedAppendToANewFileLeavesNoFile) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ignoreFileSizeSignal();
    const rlimit small{4, 4};
    ::setrlimit(RLIMIT_FSIZE, &small);
    const int err = appendTextLines(path, {"UM;Y;hello"});
    ::_exit(err == kOk ? 2 : fs::exists(path) ? 1 : 0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: the write did not fail; 1: the file stayed";
}

} // namespace
