#include "screen/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using screen::character_key;
using screen::HostKey;
using screen::named_key;
using screen::NamedKey;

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
  EXPECT_EQ(decode("\x01\x1a"), (std::vector{character_key('a', true), character_key('z', true)}));
  EXPECT_EQ(decode("\x03"), std::vector{named_key(NamedKey::Break)});
  EXPECT_TRUE(decode("\xc3\xa9").empty());  // no BIOS code for non-ASCII
}

TEST(TerminalKeys, XtermAndLinuxConsoleSequencesNameTheSameKeys) {
  struct Case {
    const char* bytes;
    NamedKey key;
  };
  const Case cases[] = {
      {"\x1b[A", NamedKey::Up},       {"\x1bOA", NamedKey::Up},        {"\x1b[1;5A", NamedKey::Up},
      {"\x1b[B", NamedKey::Down},     {"\x1b[C", NamedKey::Right},     {"\x1b[D", NamedKey::Left},
      {"\x1b[H", NamedKey::Home},     {"\x1b[1~", NamedKey::Home},     {"\x1bOH", NamedKey::Home},
      {"\x1b[F", NamedKey::End},      {"\x1b[4~", NamedKey::End},      {"\x1b[5~", NamedKey::PageUp},
      {"\x1b[6~", NamedKey::PageDown}, {"\x1b[2~", NamedKey::Insert},  {"\x1b[3~", NamedKey::Delete},
      {"\x1bOP", NamedKey::F1},       {"\x1b[[A", NamedKey::F1},       {"\x1bOS", NamedKey::F4},
      {"\x1b[[D", NamedKey::F4},      {"\x1b[[E", NamedKey::F5},       {"\x1b[15~", NamedKey::F5},
      {"\x1b[17~", NamedKey::F6},     {"\x1b[21~", NamedKey::F10},     {"\x1b[23~", NamedKey::F11},
      {"\x1b[24~", NamedKey::F12},    {"\x1b[1;2P", NamedKey::F1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), std::vector{named_key(c.key)}) << std::string(c.bytes + 1);
  }
}

TEST(TerminalKeys, EscapeAloneAltLettersAndUnknownSequences) {
  EXPECT_TRUE(decode("\x1b").empty());  // waits for what may follow
  EXPECT_EQ(decode("\x1b", true), std::vector{named_key(NamedKey::Escape)});
  EXPECT_EQ(decode("\x1b\x1b[B"), (std::vector{named_key(NamedKey::Escape), named_key(NamedKey::Down)}));
  EXPECT_EQ(decode("\x1bq"), std::vector{character_key('q', false, true)});
  EXPECT_EQ(decode("\x1bO", true), std::vector{character_key('O', false, true)});
  EXPECT_EQ(decode("\x1b[99~x"), std::vector{character_key('x')});
  EXPECT_EQ(decode("\x1b\r"), (std::vector{named_key(NamedKey::Escape), named_key(NamedKey::Enter)}));
}

TEST(TerminalKeys, DecodedKeysReachTheBiosCodesOfTheTable) {
  const auto keys = decode("\x1b[6~\x1b[[C" "A\x1bx");
  std::vector<int> codes;
  for (const HostKey& k : keys) {
    const auto bios = screen::to_bios(k);
    ASSERT_TRUE(bios);
    codes.push_back(bios->ascii);
    if (bios->ascii == 0) codes.push_back(bios->scan);
  }
  EXPECT_EQ(codes, (std::vector<int>{0, 0x51, 0, 0x3D, 'A', 0, 0x2D}));
}

}  // namespace
