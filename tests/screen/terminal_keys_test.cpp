/*
 * Feeds terminal byte strings to the key decoder and compares the keys that come out. An escape
 * byte is ambiguous: it can be the Escape key, the start of Alt with a character, or the start of
 * a sequence, so the decoder holds it until later bytes or a timeout settle it. The last test
 * carries the decoded keys on through to_bios to ASCII and scan codes.
 */
#include "screen/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using screen::character_key;
using screen::HostKey;
using screen::named_key;
using screen::NamedKey;

// Each call has a decoder of its own, so no unfinished sequence carries over. The cast keeps bytes
// such as 0xc3 from turning negative where char is signed.
std::vector<HostKey> decode(const std::string& bytes, bool then_timeout = false) {
  screen::TerminalKeyDecoder decoder;
  std::vector<HostKey> keys;
  for (const char b : bytes) decoder.feed(static_cast<uint8_t>(b), keys);
  if (then_timeout) decoder.timeout(keys);
  return keys;
}

TEST(TerminalKeys, ControlCharactersAndTheBreak) {
  EXPECT_EQ(decode("aZ~ "), (std::vector{character_key('a'), character_key('Z'), character_key('~'),
                                         character_key(' ')}));
  EXPECT_EQ(decode("\r\t\x7f\x08"), (std::vector{named_key(NamedKey::Enter), named_key(NamedKey::Tab),
                                                 named_key(NamedKey::Backspace), named_key(NamedKey::Backspace)}));
  // Adding 0x60 to the control byte gives the letter: 0x01 becomes 'a' (0x61), 0x1a becomes 'z'
  // (0x7a).
  EXPECT_EQ(decode("\x01\x1a"), (std::vector{character_key('a', true), character_key('z', true)}));
  EXPECT_EQ(decode("\x03"), std::vector{named_key(NamedKey::Break)});
  EXPECT_TRUE(decode("\xc3\xa9").empty());  // no BIOS code for non-ASCII
}

TEST(TerminalKeys, XtermAndLinuxConsoleSequencesNameTheSameKeys) {
  // Names for positional arguments, whose order is Ctrl, Alt, Shift. xterm's parameter is one more
  // than a sum of 1 for Shift, 2 for Alt and 4 for Ctrl: 6 - 1 = 4 + 1 is Ctrl with Shift.
  constexpr bool kCtrl = true, kAlt = true, kShift = true;
  struct Case {
    const char* bytes;
    HostKey key;
  };
  const Case cases[] = {
      {"\x1b[A", named_key(NamedKey::Up)},         {"\x1bOA", named_key(NamedKey::Up)},
      {"\x1b[B", named_key(NamedKey::Down)},       {"\x1b[C", named_key(NamedKey::Right)},
      {"\x1b[D", named_key(NamedKey::Left)},       {"\x1b[H", named_key(NamedKey::Home)},
      {"\x1b[1~", named_key(NamedKey::Home)},      {"\x1bOH", named_key(NamedKey::Home)},
      {"\x1b[F", named_key(NamedKey::End)},        {"\x1b[4~", named_key(NamedKey::End)},
      {"\x1b[5~", named_key(NamedKey::PageUp)},    {"\x1b[6~", named_key(NamedKey::PageDown)},
      {"\x1b[2~", named_key(NamedKey::Insert)},    {"\x1b[3~", named_key(NamedKey::Delete)},
      {"\x1bOP", named_key(NamedKey::F1)},         {"\x1b[[A", named_key(NamedKey::F1)},
      {"\x1bOS", named_key(NamedKey::F4)},         {"\x1b[[D", named_key(NamedKey::F4)},
      {"\x1b[[E", named_key(NamedKey::F5)},        {"\x1b[15~", named_key(NamedKey::F5)},
      {"\x1b[17~", named_key(NamedKey::F6)},       {"\x1b[21~", named_key(NamedKey::F10)},
      {"\x1b[23~", named_key(NamedKey::F11)},      {"\x1b[24~", named_key(NamedKey::F12)},
      // xterm's modifier parameter: 2 Shift, 3 Alt, 5 Ctrl, and their sums; 9 on is Meta
      {"\x1b[1;2P", named_key(NamedKey::F1, false, false, kShift)},
      {"\x1b[1;5P", named_key(NamedKey::F1, kCtrl)},
      {"\x1b[1;3P", named_key(NamedKey::F1, false, kAlt)},
      {"\x1b[1;9S", named_key(NamedKey::F4, false, kAlt)},
      {"\x1bO2Q", named_key(NamedKey::F2, false, false, kShift)},
      {"\x1b[15;2~", named_key(NamedKey::F5, false, false, kShift)},
      {"\x1b[21;5~", named_key(NamedKey::F10, kCtrl)},
      {"\x1b[24;3~", named_key(NamedKey::F12, false, kAlt)},
      {"\x1b[1;6A", named_key(NamedKey::Up, kCtrl, false, kShift)},
      {"\x1b[3;7~", named_key(NamedKey::Delete, kCtrl, kAlt)},
      {"\x1b[Z", named_key(NamedKey::Tab, false, false, kShift)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), std::vector{c.key}) << std::string(c.bytes + 1);
  }
}

TEST(TerminalKeys, EscapeAloneAltLettersAndUnknownSequences) {
  EXPECT_TRUE(decode("\x1b").empty());  // waits for what may follow
  EXPECT_EQ(decode("\x1b", true), std::vector{named_key(NamedKey::Escape)});
  // The second escape settles the first as a key and itself starts the sequence for Down.
  EXPECT_EQ(decode("\x1b\x1b[B"), (std::vector{named_key(NamedKey::Escape), named_key(NamedKey::Down)}));
  EXPECT_EQ(decode("\x1bq"), std::vector{character_key('q', false, true)});
  // The literal is split because a hex escape takes in every hex digit after it, so the 1 would
  // otherwise become part of the escape.
  EXPECT_EQ(decode("\x1b" "1\x1b="), (std::vector{character_key('1', false, true), character_key('=', false, true)}));
  EXPECT_EQ(decode("\x1bO", true), std::vector{character_key('O', false, true)});
  EXPECT_EQ(decode("\x1b[", true), std::vector{character_key('[', false, true)});
  // An unknown sequence is swallowed up to its final ~, so none of its characters appear as keys.
  EXPECT_EQ(decode("\x1b[99~x"), std::vector{character_key('x')});
  EXPECT_EQ(decode("\x1b\r"), (std::vector{named_key(NamedKey::Escape), named_key(NamedKey::Enter)}));
}

TEST(TerminalKeys, DecodedKeysReachTheBiosCodesOfTheTable) {
  const auto keys = decode("\x1b[6~\x1b[[C" "A\x1bx\x1b[1;2P\x1b[24;5~\x1b" "1\x1b-\x1b[Z");
  std::vector<int> codes;
  for (const HostKey& k : keys) {
    const auto bios = screen::to_bios(k);
    ASSERT_TRUE(bios);
    codes.push_back(bios->ascii);
    // A zero ASCII code marks a key told apart by its scan code, so PageDown adds 0 and 0x51 while
    // 'A' adds one number.
    if (bios->ascii == 0) codes.push_back(bios->scan);
  }
  EXPECT_EQ(codes, (std::vector<int>{0, 0x51, 0, 0x3D, 'A', 0, 0x2D, 0, 0x54, 0, 0x8A, 0, 0x78, 0, 0x82, 0, 0x0F}));
}

}  // namespace
