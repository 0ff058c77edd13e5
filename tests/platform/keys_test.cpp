// The key decoder fed byte scripts: each terminal family's sequences, SHIFT, timing of ESC.
#include "platform/keydecode.h"
#include "support/sjis_literal.h"

#include <gtest/gtest.h>

using namespace zelk::platform;

namespace {

std::string nul(int code) { return std::string(1, '\0') + static_cast<char>(code); }

// Feeds the bytes, lets the escape timeout pass, and returns the keys as "bytes/shift" items.
std::vector<KeyPress> decode(std::string_view bytes) {
  KeyDecoder d;
  d.feed(bytes);
  d.tick(KeyDecoder::kDefaultEscapeTimeoutMs);
  std::vector<KeyPress> out;
  while (d.hasKey()) out.push_back(d.pop());
  return out;
}

struct Case {
  const char* what;
  std::string bytes;
  std::string key;
  bool shift;
};

} // namespace

TEST(KeyDecode, OneKeyPerSequence) {
  const Case cases[] = {
      // xterm (normal and application cursor mode), VT220 editing keys
      {"xterm up", "\x1b[A", nul(72), false},
      {"xterm down app", "\x1bOB", nul(80), false},
      {"xterm right", "\x1b[C", nul(77), false},
      {"xterm left", "\x1b[D", nul(75), false},
      {"xterm shift up", "\x1b[1;2A", nul(72), true},
      {"xterm ctrl down stands for shift", "\x1b[1;5B", nul(80), true},
      {"xterm home", "\x1b[H", nul(71), false},
      {"xterm end app", "\x1bOF", nul(79), false},
      {"vt220 home", "\x1b[1~", nul(71), false},
      {"vt220 end", "\x1b[4~", nul(79), false},
      {"insert", "\x1b[2~", nul(82), false},
      {"delete", "\x1b[3~", nul(83), false},
      {"pgup = page back", "\x1b[5~", nul(73), false},
      {"pgdn = page forward", "\x1b[6~", nul(81), false},
      {"xterm F1", "\x1bOP", nul(59), false},
      {"xterm F4", "\x1bOS", nul(62), false},
      {"xterm F5", "\x1b[15~", nul(63), false},
      {"xterm F10", "\x1b[21~", nul(68), false},
      {"xterm shift F1", "\x1b[1;2P", nul(84), true},
      {"xterm shift F3", "\x1b[1;2R", nul(86), true},
      {"xterm shift F5", "\x1b[15;2~", nul(88), true},
      {"xterm shift F10", "\x1b[21;2~", nul(93), true},
      {"old xterm shift F2", "\x1bO2Q", nul(85), true},
      // rxvt
      {"rxvt F1", "\x1b[11~", nul(59), false},
      {"rxvt home", "\x1b[7~", nul(71), false},
      {"rxvt end", "\x1b[8~", nul(79), false},
      {"rxvt shift F1 = F11", "\x1b[23~", nul(84), true},
      {"rxvt shift F3", "\x1b[25~", nul(86), true},
      {"rxvt shift F5", "\x1b[28~", nul(88), true},
      {"rxvt shift F10", "\x1b[34~", nul(93), true},
      {"rxvt shift up", "\x1b[a", nul(72), true},
      {"rxvt shift left", "\x1b[d", nul(75), true},
      {"rxvt shift pgdn", "\x1b[6$", nul(81), true},
      {"rxvt shift F6", "\x1b[17$", nul(88 + 1), true},
      {"rxvt ctrl up stands for shift", "\x1bOa", nul(72), true},
      // Linux console
      {"linux F1", "\x1b[[A", nul(59), false},
      {"linux F5", "\x1b[[E", nul(63), false},
      // kitty keyboard protocol (events and associated text)
      {"kitty shift enter", "\x1b[13;2u", "\r", true},
      {"kitty enter", "\x1b[13u", "\r", false},
      {"kitty esc", "\x1b[27u", "\x1b", false},
      {"kitty text A", "\x1b[97;2;65u", "A", true},
      {"kitty shift up press", "\x1b[1;2:1A", nul(72), true},
      {"kitty F3", "\x1b[13~", nul(61), false},
      {"kitty backspace", "\x1b[127u", "\b", false},
      {"kitty keypad left", "\x1b[57417u", nul(75), false},
      {"kitty shift keypad del", "\x1b[57426;2u", nul(83), true},
      {"kitty ctrl+j", "\x1b[106;5u", "\r", true},
      // plain bytes
      {"enter", "\r", "\r", false},
      {"ctrl+j stands for shift+return", "\n", "\r", true},
      {"del is backspace", "\x7f", "\b", false},
      {"bs", "\b", "\b", false},
      {"tab", "\t", "\t", false},
      {"back tab", "\x1b[Z", "\t", true},
      {"upper case letter", "Q", "Q", true},
      {"lower case letter", "q", "q", false},
      {"lone esc by timeout", "\x1b", "\x1b", false},
      {"kanji", "漢", SJ("漢"), false},
      {"half-width katakana one byte", "ｱ", SJ("ｱ"), false},
      {"full-width tilde", "～", SJ("～"), false},
      // kitty: characters above its private function-key range are characters
      {"kitty half-width ka", "\x1b[65398;u", SJ("ｶ"), false},
      {"kitty full-width A repeat", "\x1b[65313;1:2u", SJ("Ａ"), false},
      {"kitty hiragana", "\x1b[12354u", SJ("あ"), false},
      {"kitty kanji", "\x1b[28450u", SJ("漢"), false},
      // stand-ins: Ctrl or Alt with a special key is its SHIFT form
      {"xterm ctrl pgup", "\x1b[5;5~", nul(73), true},
      {"xterm alt pgdn", "\x1b[6;3~", nul(81), true},
      {"rxvt ctrl pgdn", "\x1b[6^", nul(81), true},
      {"xterm ctrl F1", "\x1b[1;5P", nul(84), true},
      {"xterm alt F10", "\x1b[21;3~", nul(93), true},
      {"rxvt ctrl F5", "\x1b[15^", nul(88), true},
      {"xterm ctrl home", "\x1b[1;5H", nul(71), true},
      {"xterm ctrl delete", "\x1b[3;5~", nul(83), true},
      {"kitty ctrl enter", "\x1b[13;5u", "\r", true},
      {"kitty alt pgup", "\x1b[5;3~", nul(73), true},
      // Ctrl+F then a digit: an F-key; Ctrl+S: the next key with SHIFT
      {"ctrl+f 1 is F1",
       "\x06"
       "1",
       nul(59), false},
      {"ctrl+f 0 is F10",
       "\x06"
       "0",
       nul(68), false},
      {"kitty ctrl+f 9",
       "\x1b[102;5u"
       "9",
       nul(67), false},
      {"ctrl+s F1 is shift F1", "\x13\x1bOP", nul(84), true},
      {"ctrl+s ctrl+f 0 is shift F10",
       "\x13\x06"
       "0",
       nul(93), true},
      {"ctrl+s pgup", "\x13\x1b[5~", nul(73), true},
      {"ctrl+s return", "\x13\r", "\r", true},
      {"kitty ctrl+s home", "\x1b[115;5u\x1b[H", nul(71), true},
      {"ctrl+s letter", "\x13x", "x", true},
      {"ctrl+f then a letter is the letter", "\x06q", "q", false},
  };
  for (const auto& c : cases) {
    const auto keys = decode(c.bytes);
    ASSERT_EQ(keys.size(), 1u) << c.what;
    EXPECT_EQ(keys[0].bytes, c.key) << c.what;
    EXPECT_EQ(keys[0].shift, c.shift) << c.what;
  }
  EXPECT_EQ(SJ("ｱ").size(), 1u);
}

// kitty sends a printable key as its unshifted key (a US layout here), the modifiers and the
// text it types, or, without text, the shifted key beside the base key. Either way each
// printable ASCII character is the key it is on the plain road, "?" included.
TEST(KeyDecode, EveryPrintableAsciiCharacterTheKittyWay) {
  const std::string shifted = "~!@#$%^&*()_+{}|:\"<>?ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string base = "`1234567890-=[]\\;',./abcdefghijklmnopqrstuvwxyz";
  ASSERT_EQ(shifted.size(), base.size());
  for (int c = 0x20; c < 0x7F; ++c) {
    const size_t at = shifted.find(static_cast<char>(c));
    const bool shift = at != std::string::npos;
    const std::string code = std::to_string(shift ? static_cast<unsigned char>(base[at]) : c);
    const std::string ch = std::to_string(c), mods = shift ? "2" : "";
    const std::string plain(1, static_cast<char>(c));
    for (const std::string& bytes : {"\x1b[" + code + ";" + mods + ";" + ch + "u", // with its text
                                     "\x1b[" + code + (shift ? ":" + ch : "") + ";" + mods + "u"}) {
      const auto keys = decode(bytes);
      ASSERT_EQ(keys.size(), 1u) << testing::PrintToString(bytes);
      EXPECT_EQ(keys[0].bytes, plain) << testing::PrintToString(bytes);
      EXPECT_EQ(keys[0].shift, shift) << testing::PrintToString(bytes);
    }
    EXPECT_EQ(decode(plain).at(0).bytes, plain);
  }
  // Text of several characters is a key each; a character Shift-JIS lacks is the refusal key.
  const auto keys = decode("\x1b[97;;63:128512:28450:97u");
  std::vector<std::string> got;
  for (const auto& k : keys) got.push_back(k.bytes);
  EXPECT_EQ(got,
            (std::vector<std::string>{"?", std::string(kNoSjisKey) + "\xF0\x9F\x98\x80", SJ("漢"), "a"}));
}

TEST(KeyDecode, NothingFromRepliesReleasesAndUnknownInput) {
  const std::string cases[] = {
      "\x1b[?27u",          // reply to the kitty flags query
      "\x1b[97;1:3u",       // key release
      "\x1b[1;2:3A",        // release of an arrow
      "\x1b[",              // cut off by the timeout
      "\x1b[99~",           // unknown key number
      "\x80",               // stray continuation byte
      "\xe6\xbc",           // unfinished UTF-8
      std::string(1, '\0'), // Ctrl+Space: would read as a special-key prefix
      "\x1b[57376u",        // kitty F13: private-use range
      "\x1b[63743u",        // U+F8FF, the range's last code
      "\x13\x1b",           // ESC takes back Ctrl+S ...
      "\x06\x1b[27u",       // ... and Ctrl+F
  };
  for (const auto& c : cases) EXPECT_TRUE(decode(c).empty()) << testing::PrintToString(c);
}

// A character Shift-JIS lacks is not dropped: it comes as the key that is refused aloud.
TEST(KeyDecode, CharacterWithoutShiftJisFormIsAKeyOfItsOwn) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string character;
  };
  const Case cases[] = {
      {"emoji", "\xf0\x9f\x98\x80", "😀"},
      {"accent", "é", "é"},
      {"kitty key code", "\x1b[233u", "é"},
      {"kitty associated text", "\x1b[101;1;233u", "é"},
  };
  for (const Case& c : cases) {
    const auto keys = decode(c.bytes);
    ASSERT_EQ(keys.size(), 1u) << c.what;
    EXPECT_EQ(noSjisCharacter(keys[0].bytes), c.character) << c.what;
  }
  EXPECT_EQ(noSjisCharacter(decode("a")[0].bytes), "");
}

TEST(KeyDecode, EscapeTimingAndKeysInARow) {
  KeyDecoder d(50);
  d.feed('\x1b');
  d.tick(30);
  EXPECT_FALSE(d.hasKey());
  EXPECT_TRUE(d.midSequence());
  d.feed('['); // a slow sequence (a busy multiplexer) still completes
  d.tick(30);
  d.feed('B');
  ASSERT_TRUE(d.hasKey());
  EXPECT_EQ(d.pop().bytes, nul(80));
  d.feed('\x1b');
  d.tick(50);
  ASSERT_TRUE(d.hasKey());
  EXPECT_EQ(d.pop().bytes, "\x1b");

  // ESC followed by a plain key: both keys; ESC ESC before a sequence: two ESC keys
  const auto keys = decode("\x1bx\x1b\x1b\x1b[A\x1b[6~a漢\x1b[1;2B");
  std::vector<std::string> got;
  for (const auto& k : keys) got.push_back(k.bytes);
  EXPECT_EQ(
      got, (std::vector<std::string>{"\x1b", "x", "\x1b", "\x1b", nul(72), nul(81), "a", SJ("漢"), nul(80)}));
  EXPECT_TRUE(keys.back().shift);
}

TEST(KeyDecode, LiveShiftFromKittyModifierEvents) {
  KeyDecoder d;
  EXPECT_FALSE(d.liveShift().has_value());
  d.feed("\x1b[57441;2:1u"); // left SHIFT pressed
  EXPECT_FALSE(d.hasKey());
  ASSERT_TRUE(d.liveShift().has_value());
  EXPECT_TRUE(*d.liveShift());
  d.feed("\x1b[57441;1:3u"); // released
  EXPECT_FALSE(*d.liveShift());
  d.feed("\x1b[57447;2:2u"); // right SHIFT, repeat
  EXPECT_TRUE(*d.liveShift());
  d.feed("\x1b[97;1:1;97u"); // a key without SHIFT corrects a lost release
  EXPECT_FALSE(*d.liveShift());
  ASSERT_TRUE(d.hasKey());
  EXPECT_EQ(d.pop().bytes, "a");
}

TEST(KeyDecode, CtrlCIsTheInterruptInEveryForm) {
  for (const std::string bytes : {"\x03", "\x1b[99;5u"}) {
    KeyDecoder d;
    d.feed("\x13" + bytes + "a"); // a pending Ctrl+S does not outlive the interrupt
    EXPECT_TRUE(d.takeInterrupt()) << testing::PrintToString(bytes);
    EXPECT_FALSE(d.takeInterrupt());
    ASSERT_TRUE(d.hasKey());
    const auto k = d.pop();
    EXPECT_EQ(k.bytes, "a");
    EXPECT_FALSE(k.shift);
    EXPECT_FALSE(d.hasKey());
  }
  KeyDecoder d;
  d.feed("\x1b[99u\x1b[99;2u"); // c and C are no interrupt
  EXPECT_FALSE(d.takeInterrupt());
}

TEST(KeyDecode, PendingCtrlSShowsAsShiftHeld) {
  KeyDecoder d;
  d.feed('\x13');
  EXPECT_FALSE(d.hasKey());
  ASSERT_TRUE(d.liveShift().has_value());
  EXPECT_TRUE(*d.liveShift());
  d.feed("\x1b[B");
  ASSERT_TRUE(d.hasKey());
  EXPECT_TRUE(d.pop().shift);
  EXPECT_FALSE(d.liveShift().has_value());
}
