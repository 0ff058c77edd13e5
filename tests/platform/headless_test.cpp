// The headless console as tests use it: key scripts, SHIFT, running dry, reading the screen.
#include "platform/headless.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

using namespace zelk::platform;

namespace {
// A special key is two bytes, NUL and a code. The NUL is built by count because a "\0" literal
// would convert to an empty string.
std::string nul(int code) { return std::string(1, '\0') + static_cast<char>(code); }
} // namespace

TEST(HeadlessKeys, ScriptNamesTextAndShift) {
  HeadlessConsole c;
  // <S> is no key of its own: it puts SHIFT on the next key only, so <Down> has it and <F10> does
  // not. <lt> types a plain "<", and the capital Z brings its own SHIFT.
  c.type("a漢ｱ<Up><S><Down><S-F3><F10><Enter><Esc><BS><Tab><PgUp><PgDn><Home><End><Ins><Del><lt>Z");
  struct Want {
    std::string key;
    bool shift;
  };
  const Want want[] = {
      {"a", false},     {SJ("漢"), false}, {SJ("ｱ"), false}, {nul(72), false}, {nul(80), true},
      {nul(86), true},  {nul(68), false},  {"\r", false},    {"\x1b", false},  {"\b", false},
      {"\t", false},    {nul(73), false},  {nul(81), false}, {nul(71), false}, {nul(79), false},
      {nul(82), false}, {nul(83), false},  {"<", false},     {"Z", true},
  };
  ASSERT_EQ(c.pendingKeys(), std::size(want));
  EXPECT_EQ(SJ("ｱ").size(), 1u);
  for (const auto& w : want) {
    // Asked before the read, shiftHeld() tells the state of the key that comes next.
    EXPECT_EQ(c.shiftHeld(), w.shift) << w.key;
    const KeyPress press = c.readKeyPress();
    EXPECT_EQ(press.bytes, w.key);
    EXPECT_EQ(press.shift, w.shift) << w.key;
  }
  EXPECT_FALSE(c.shiftHeld());
  EXPECT_THROW(c.type("<Nope>"), std::invalid_argument);
}

TEST(HeadlessKeys, IdlePollsThenDryScriptThrows) {
  HeadlessConsole c;
  c.type("<idle>x");
  EXPECT_EQ(c.readKey(), "");
  EXPECT_EQ(c.readKey(), "x");
  // Three empty polls are allowed once the script is dry, and the fourth throws, so a program
  // waiting for a key that never comes fails instead of hanging.
  c.setIdleAllowance(3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.readKey(), "");
  EXPECT_THROW(c.readKey(), KeyScriptExhausted);
  // a new key resets the count of empty polls
  c.pushKey("y", true);
  EXPECT_TRUE(c.shiftHeld());
  EXPECT_EQ(c.readKey(), "y");
  EXPECT_EQ(c.readKey(), "");
  // SHIFT held through an empty poll; the key after it comes without SHIFT
  c.type("<S><idle>z");
  EXPECT_EQ(c.readKey(), "");
  EXPECT_TRUE(c.shiftHeld());
  const KeyPress z = c.readKeyPress();
  EXPECT_EQ(z.bytes, "z");
  EXPECT_FALSE(z.shift);
}

TEST(HeadlessScreen, RowsReadBackAsTextAndColours) {
  HeadlessConsole c(25);
  c.setCursor(2, 3);
  c.write(SJ("漢字") + "\x01" + SJ("ｶﾅ"));
  c.setColourCode(14); // yellow reverse
  c.setCursor(2, 10);
  c.write("Y");
  const std::string text = c.rowText(2);
  // Rows and columns count from 1: two blanks, four columns of kanji, one blank for the control
  // byte, two of half-width kana, Y in column 10, then 70 blanks make 80.
  EXPECT_EQ(text, "  " + U8(SJ("漢字")) + " " + U8(SJ("ｶﾅ")) + "Y" + std::string(70, ' '));
  const std::string colours = c.rowColours(2);
  // Offset 8 is column 9, so the three letters are columns 9 to 11, with only the Y in the new
  // colour.
  EXPECT_EQ(colours.substr(8, 3), "wYw");
  c.planes().at(2, 1) = 0; // not visible
  EXPECT_EQ(c.rowColours(2)[0], '.');
  EXPECT_EQ(c.rowBytes(2).substr(2, 4), SJ("漢字"));
  const std::string dump = c.dump();
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 25);
  EXPECT_NE(dump.find(text), std::string::npos);
  c.beep();
  EXPECT_EQ(c.beeps(), 1);
}
