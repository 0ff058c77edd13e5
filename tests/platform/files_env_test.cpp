// Environment, shell quoting, the private scratch directory and exclusive creation.
#include "platform/files.h"
#include "platform/process.h"
#include "support/drives.h"
#include "support/sjis_literal.h"
#include "support/files.h"
#include "support/tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zelk::platform;

namespace {

// What /bin/sh makes of a command line.
std::string shellOutput(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  // A text that no caller expects, so a failed popen shows up as a mismatch.
  if (!p) return "<popen failed>";
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

TEST(ProcessEnv, ShellQuoteIsOneWord) {
  const std::string words[] = {"",        "plain", "a b",    "it's", "'", "$(echo x)`echo y`",
                               "a\\b\"c", "*",     "ﾎｿｸ あ", "-n"};
  // printf reuses its format for each further argument, so a word that the shell split gives extra
  // bars: a b without quotes would print "a|b|" instead of "a b|".
  for (const auto& w : words) EXPECT_EQ(shellOutput("printf '%s|' " + shellQuote(w)), w + "|") << w;
}

TEST(ProcessEnv, GetEnvGivesShiftJis) {
  ::setenv("ZELK_TEST_VALUE", "C:\\ログ", 1);
  // The variable was set in UTF-8, so this checks the conversion as well as the lookup.
  EXPECT_EQ(getEnv("ZELK_TEST_VALUE"), SJ("C:\\ログ"));
  ::unsetenv("ZELK_TEST_VALUE");
  EXPECT_EQ(getEnv("ZELK_TEST_VALUE"), "");
}

TEST(ProcessEnv, PrivateScratchDirectory) {
  std::string dir = privateScratchDir();
  struct stat st;
  // lstat rather than stat, so that a symbolic link standing in for the directory fails the
  // S_ISDIR check.
  ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  // The second call finds the directory already there and must settle on the same path.
  EXPECT_EQ(privateScratchDir(), dir);
}

// A $TMPDIR that cannot be used is passed over for /tmp with one warning that says why.
TEST(ProcessEnv, UnusableTmpdirFallsBackWithAWarning) {
  const zelk::testsupport::ScratchDir top{"zelk-tmpdir"};
  // The directory name carries the effective user id: for user 1000 the fallback is
  // /tmp/zelk-1000.
  const std::string uid = std::to_string(::geteuid()), fallback = "/tmp/zelk-" + uid;
  zelk::testsupport::writeBytes(top.path() / "file", "x");
  struct Case {
    std::string tmpdir;
    std::string dir;
    // Null where TMPDIR is usable and no warning is expected.
    const char* reason;
  };
  const Case cases[] = {
      {(top.path() / "missing").string(), fallback, "No such file or directory"},
      {(top.path() / "file").string(), fallback, "Not a directory"},
      {"relative/tmp", fallback, "not an absolute path"},
      {top.path().string(), (top.path() / ("zelk-" + uid)).string(), nullptr},
  };
  for (const Case& c : cases) {
    // XDG_RUNTIME_DIR gets no value so that TMPDIR decides. The cases share one process, so a
    // directory chosen for one must not stick for the next.
    zelk::testsupport::ScopedEnv env{{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", c.tmpdir}};
    EXPECT_EQ(privateScratchDir(), c.dir) << c.tmpdir;
    const std::string warning = scratchDirWarning();
    if (!c.reason) {
      EXPECT_EQ(warning, "") << c.tmpdir;
      continue;
    }
    EXPECT_EQ(warning, "TMPDIR (" + c.tmpdir + ") は使えません (" + c.reason + ")。作業用のディレクトリは " +
                           fallback + " です");
  }
}

TEST(ProcessEnv, ExclusiveCreationAndQuotedPaths) {
  const zelk::testsupport::ScratchDrive drive{"zelk-env"};
  const fs::path& root = drive.root();

  ASSERT_EQ(createExclusiveFile("C:\\WORK.TMP"), kOk);
  struct stat st;
  ASSERT_EQ(::stat((root / "WORK.TMP").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  // Names match without regard to case, so this meets the WORK.TMP made above and is refused.
  EXPECT_EQ(createExclusiveFile("C:\\work.tmp"), kAccessError);

  // A planted link is not followed.
  fs::create_symlink(root / "victim", root / "LINK.TMP");
  // The link's target does not exist, so an open that followed the link would create it; the next
  // check shows that it did not.
  EXPECT_EQ(createExclusiveFile("C:\\LINK.TMP"), kAccessError);
  EXPECT_FALSE(fs::exists(root / "victim"));
  // A missing parent directory is told apart from a name already taken.
  EXPECT_EQ(createExclusiveFile("C:\\NODIR\\X.TMP"), kPathNotFound);

  fs::create_directories(root / "it's");
  // The path is resolved before it is quoted: IT'S becomes the directory's own spelling, whose
  // apostrophe then needs the quoting.
  EXPECT_EQ(quotedHostPath("C:\\IT'S\\WORK.TMP"), shellQuote((root / "it's" / "WORK.TMP").string()));
}

} // namespace
