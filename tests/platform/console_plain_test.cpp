// The plain backend (no terminal) and running child programs.
#include "platform/headless.h"
#include "platform/plainconsole.h"
#include "platform/sjis.h"
#include "platform/process.h"
#include "support/files.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace zelk::platform;

namespace {

using zelk::testsupport::slurp;

class ChildProgram : public testing::Test {
protected:
  zelk::testsupport::ScratchDir scratch{"zelk-term"};
  // Members are initialised in order of declaration, so scratch has to stay above this one.
  const std::string dir = scratch.path().string();
};

} // namespace

TEST(PlainConsole, LinesInTheLocaleEncodingWithoutScreenControl) {
  for (const ScreenEncoding encoding :
       {ScreenEncoding::Utf8, ScreenEncoding::ShiftJis, ScreenEncoding::EucJp}) {
    // Declared outside the block because the console's destructor still appends to it through the
    // captured reference.
    std::string out;
    {
      PlainConsole c([&](std::string_view s) { out += s; }, encoding);
      EXPECT_FALSE(c.isInteractive());
      c.setCursor(10, 20);
      c.setColourCode(12);
      c.writeLine(SJ("ログを切り出しています"));
      c.writeRaw("\x1b[24;5f\x1b[47mLABEL\n\r$"); // the key bar: screen control only
      c.write("50%");
      c.flush();
      c.write(" done");
    } // the started line is finished at the end
    // The cursor, colour and raw calls leave nothing in the output, and the flush between the two
    // writes adds no line break, so they join as "50% done".
    const std::string want = SJ("ログを切り出しています") + "\n50% done\n";
    // The expected text is built in Shift-JIS; for EUC-JP it goes through UTF-8 first, which is
    // what utf8ToCodeset takes.
    const std::string inLocale = encoding == ScreenEncoding::ShiftJis ? want
                                 : encoding == ScreenEncoding::EucJp  ? utf8ToCodeset("EUC-JP", U8(want))
                                                                      : U8(want);
    EXPECT_EQ(out, inLocale);
  }
}

TEST(PlainConsole, ShiftJisLocaleNames) {
  const char* saved = std::getenv("LC_ALL");
  // Copied at once, since a later setenv may invalidate the pointer that getenv returned.
  const std::string keep = saved ? saved : "";
  struct Case {
    const char* value;
    bool sjis;
  };
  const Case cases[] = {{"ja_JP.SJIS", true},  {"ja_JP.Shift_JIS", true},
                        {"ja_JP.CP932", true}, {"ja_JP.UTF-8", false},
                        {"C", false},          {"ja_JP.eucJP", false}};
  // LC_ALL outranks LC_CTYPE and LANG, so each case holds whatever locale the tests were started
  // in.
  for (const auto& k : cases) {
    ::setenv("LC_ALL", k.value, 1);
    EXPECT_EQ(localeIsShiftJis(), k.sjis) << k.value;
  }
  if (saved)
    ::setenv("LC_ALL", keep.c_str(), 1);
  else
    ::unsetenv("LC_ALL");
}

TEST_F(ChildProgram, RunCommandHandsTheTerminalOverAndReturnsTheStatus) {
  HeadlessConsole c;
  const std::string file = dir + "/out.txt";
  EXPECT_EQ(runCommand(c, "printf '%s' 漢字 > '" + file + "'"), 0);
  EXPECT_EQ(slurp(file), "漢字"); // the host command line reached the shell unchanged
  EXPECT_EQ(c.suspends(), 1);
  EXPECT_EQ(c.suspendedClears(), 1); // on a clean screen
  EXPECT_EQ(runCommand(c, "exit 3"), 3);
  // 127 is the shell's own status for a command it cannot find; the redirection only hides its
  // message.
  EXPECT_EQ(runCommand(c, "no-such-program-zelk 2>/dev/null"), 127);
  // One suspend for each of the three commands, the failing ones included.
  EXPECT_EQ(c.suspends(), 3);
}

TEST_F(ChildProgram, EmptyCommandLineStartsTheUsersShell) {
  const std::string shell = dir + "/myshell";
  {
    // The inner block closes the stream before the script runs; until then its text may sit in the
    // buffer, and Linux refuses to execute a file still open for writing.
    std::ofstream s(shell);
    s << "#!/bin/sh\necho started > '" << dir << "/marker'\n";
  }
  ::chmod(shell.c_str(), 0755);
  const char* saved = std::getenv("SHELL");
  const std::string keep = saved ? saved : "";
  ::setenv("SHELL", shell.c_str(), 1);
  HeadlessConsole c;
  // The script ends with the status of its echo, so 0 comes back without any input.
  EXPECT_EQ(runCommand(c, ""), 0);
  if (saved)
    ::setenv("SHELL", keep.c_str(), 1);
  else
    ::unsetenv("SHELL");
  EXPECT_EQ(slurp(dir + "/marker"), "started\n");
}
