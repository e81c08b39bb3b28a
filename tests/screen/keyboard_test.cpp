/*
 * Follows a key press from the host to the codes a program reads. A host key is first translated
 * into at most one pair of ASCII and scan code, then delivered to the keyboard, whose read_key()
 * returns the ASCII code, or 0 and on the next call the scan code. The keyboard tests share a
 * virtual clock, a machine and a recording console, so waiting, program exit and output can be
 * checked without real time or a real screen. Break travels the same road but has no code: it
 * stays pending until a read ends the program.
 */
#include "pc/virtual_clock.h"
#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "screen/key_table.h"
#include "support/exit_code.h"
#include "support/recording_console.h"
#include "support/scripted_keys.h"

namespace {

using screen::BiosKey;
using screen::character_key;
using screen::HostKey;
using screen::named_key;
using screen::NamedKey;

// A single table, because the rules overlap: the same key gives different codes depending on which
// modifier wins.
TEST(KeyTable, TranslatesEachClassOfKey) {
  // The key builders take ctrl, alt and shift as positional flags in that order, so a row for Alt
  // alone needs a `false` before it and one for Shift alone needs two.
  constexpr bool kCtrl = true, kAlt = true, kShift = true;
  struct Case {
    HostKey key;
    // Empty where the key is expected to give nothing at all, which differs from a pair with ASCII
    // 0, an extended key.
    std::optional<BiosKey> bios;
  };
  // F1 to F10 run in step, so each modifier is a fixed distance from the plain code: Shift adds
  // 0x19, Ctrl 0x23 and Alt 0x2D, taking F10 from 0x44 to 0x5D, 0x67 and 0x71. F11 and F12 do not
  // fit that pattern and are listed one by one. In the Alt digit row 0 follows 9, as on the
  // keyboard: 9 is 0x80, 0 is 0x81.
  const Case cases[] = {
      // characters as their codes, shift already applied
      {character_key('a'), BiosKey{'a', 0x1E}},
      {character_key('Q'), BiosKey{'Q', 0x10}},
      {character_key('!'), BiosKey{'!', 0}},
      {character_key('5'), BiosKey{'5', 0x06}},
      {named_key(NamedKey::Enter), BiosKey{13, 0x1C}},
      {named_key(NamedKey::Escape), BiosKey{27, 0x01}},
      {named_key(NamedKey::Backspace), BiosKey{8, 0x0E}},
      {named_key(NamedKey::Tab), BiosKey{9, 0x0F}},
      // Ctrl+letter: 1 to 26
      {character_key('a', kCtrl), BiosKey{1, 0x1E}},
      {character_key('C', kCtrl), BiosKey{3, 0x2E}},
      {character_key('z', kCtrl), BiosKey{26, 0x2C}},
      // extended keys: 0 and the scan code
      {named_key(NamedKey::F1), BiosKey{0, 0x3B}},
      {named_key(NamedKey::F10), BiosKey{0, 0x44}},
      {named_key(NamedKey::F11), BiosKey{0, 0x85}},
      {named_key(NamedKey::F12), BiosKey{0, 0x86}},
      {named_key(NamedKey::Home), BiosKey{0, 0x47}},
      {named_key(NamedKey::Up), BiosKey{0, 0x48}},
      {named_key(NamedKey::PageUp), BiosKey{0, 0x49}},
      {named_key(NamedKey::Left), BiosKey{0, 0x4B}},
      {named_key(NamedKey::Right), BiosKey{0, 0x4D}},
      {named_key(NamedKey::End), BiosKey{0, 0x4F}},
      {named_key(NamedKey::Down), BiosKey{0, 0x50}},
      {named_key(NamedKey::PageDown), BiosKey{0, 0x51}},
      {named_key(NamedKey::Insert), BiosKey{0, 0x52}},
      {named_key(NamedKey::Delete), BiosKey{0, 0x53}},
      // Alt+letter: the letter key's scan code, shifted or not
      {character_key('q', false, kAlt), BiosKey{0, 0x10}},
      {character_key('A', false, kAlt), BiosKey{0, 0x1E}},
      {character_key('m', false, kAlt), BiosKey{0, 0x32}},
      // Alt with the digit row has codes of its own, 0x78 on; other keys their scan code
      {character_key('1', false, kAlt), BiosKey{0, 0x78}},
      {character_key('9', false, kAlt), BiosKey{0, 0x80}},
      {character_key('0', false, kAlt), BiosKey{0, 0x81}},
      {character_key('-', false, kAlt), BiosKey{0, 0x82}},
      {character_key('=', false, kAlt), BiosKey{0, 0x83}},
      {character_key('/', false, kAlt), BiosKey{0, 0x35}},
      // function keys with Shift, Ctrl and Alt
      {named_key(NamedKey::F1, false, false, kShift), BiosKey{0, 0x54}},
      {named_key(NamedKey::F1, kCtrl), BiosKey{0, 0x5E}},
      {named_key(NamedKey::F1, false, kAlt), BiosKey{0, 0x68}},
      {named_key(NamedKey::F10, false, false, kShift), BiosKey{0, 0x5D}},
      {named_key(NamedKey::F10, kCtrl), BiosKey{0, 0x67}},
      {named_key(NamedKey::F10, false, kAlt), BiosKey{0, 0x71}},
      {named_key(NamedKey::F11, false, false, kShift), BiosKey{0, 0x87}},
      {named_key(NamedKey::F11, kCtrl), BiosKey{0, 0x89}},
      {named_key(NamedKey::F11, false, kAlt), BiosKey{0, 0x8B}},
      {named_key(NamedKey::F12, false, false, kShift), BiosKey{0, 0x88}},
      {named_key(NamedKey::F12, kCtrl), BiosKey{0, 0x8A}},
      {named_key(NamedKey::F12, false, kAlt), BiosKey{0, 0x8C}},
      // Alt counts before Ctrl, Ctrl before Shift
      {named_key(NamedKey::F1, kCtrl, kAlt, kShift), BiosKey{0, 0x68}},
      {named_key(NamedKey::F1, kCtrl, false, kShift), BiosKey{0, 0x5E}},
      {character_key('a', kCtrl, kAlt), BiosKey{0, 0x1E}},
      // Tab, Enter, Backspace and the cursor keys with modifiers
      {named_key(NamedKey::Tab, false, false, kShift), BiosKey{0, 0x0F}},
      {named_key(NamedKey::Tab, kCtrl), BiosKey{0, 0x94}},
      {named_key(NamedKey::Tab, false, kAlt), BiosKey{0, 0xA5}},
      {named_key(NamedKey::Enter, kCtrl), BiosKey{10, 0x1C}},
      {named_key(NamedKey::Backspace, kCtrl), BiosKey{127, 0x0E}},
      {named_key(NamedKey::Home, false, false, kShift), BiosKey{0, 0x47}},
      {named_key(NamedKey::Left, kCtrl), BiosKey{0, 0x73}},
      {named_key(NamedKey::PageUp, kCtrl), BiosKey{0, 0x84}},
      {named_key(NamedKey::Delete, false, kAlt), BiosKey{0, 0xA3}},
      // no BIOS code
      {character_key('!', false, kAlt), std::nullopt},
      {character_key('1', kCtrl), std::nullopt},
      {character_key(0xE9), std::nullopt},
      {named_key(NamedKey::Break), std::nullopt},
  };
  for (const Case& c : cases) {
    // Named keys appear as their enum number and characters as their code, so that unprintable
    // keys can be told apart in a failure message.
    const std::string what = "key " + std::to_string(static_cast<int>(c.key.named)) + " character " +
                             std::to_string(c.key.character) + (c.key.ctrl ? " ctrl" : "") +
                             (c.key.alt ? " alt" : "") + (c.key.shift ? " shift" : "");
    const auto got = screen::to_bios(c.key);
    // Not an assertion that stops the test: the remaining rows still run, and the condition below
    // keeps an empty result from being dereferenced.
    EXPECT_EQ(got.has_value(), c.bios.has_value()) << what;
    if (got && c.bios) {
      // Widened to int so that a failure shows numbers; many of these codes are control
      // characters.
      EXPECT_EQ(int{got->ascii}, int{c.bios->ascii}) << what;
      EXPECT_EQ(int{got->scan}, int{c.bios->scan}) << what;
    }
  }
}

// Members are built in the order written and destroyed in reverse, so the clock must stay before
// the machine that is given it, and both machine and console before the keyboard.
struct KeyboardTest : ::testing::Test {
  pc::VirtualClock clock;
  pc::Machine machine{clock};
  RecordingConsole console;
  screen::Keyboard keyboard{machine, console};

  // Goes through the translation, and is therefore the way to send Break. Tests that call
  // keyboard.push() hand over a finished pair of codes instead.
  void press(HostKey key) { screen::deliver(keyboard, key); }
};

// The 'x' is queued behind F1 to show that the second code of an extended key comes ahead of the
// next key.
TEST_F(KeyboardTest, ExtendedKeyComesAsZeroThenItsScanCode) {
  press(named_key(NamedKey::F1));
  press(character_key('x'));
  EXPECT_TRUE(keyboard.key_pressed());
  EXPECT_EQ(keyboard.read_key(), 0);
  EXPECT_TRUE(keyboard.key_pressed());  // the held second code counts as waiting
  EXPECT_EQ(keyboard.read_key(), 0x3B);
  EXPECT_EQ(keyboard.read_key(), 'x');
  EXPECT_FALSE(keyboard.key_pressed());
}

// Keys typed before the flush are gone, those waiting behind a full buffer too.
TEST_F(KeyboardTest, FlushEmptiesTheBufferButKeepsTheHeldSecondCode) {
  // With the twenty that follow, 21 keys are typed, more than the buffer takes, so the flush has
  // keys to clear in both places.
  press(named_key(NamedKey::PageDown));
  for (int i = 0; i < 20; ++i) press(character_key('1'));
  // Reading the 0 first is essential: it takes PageDown out of the buffer and leaves its 0x51 held
  // apart. Flushed before this read, the whole key would be gone.
  ASSERT_EQ(keyboard.read_key(), 0);
  keyboard.FlushKeyboard();
  EXPECT_TRUE(keyboard.key_pressed());
  EXPECT_EQ(keyboard.read_key(), 0x51);
  // False only if the keys behind the full buffer were dropped too; otherwise they would move up
  // now.
  EXPECT_FALSE(keyboard.key_pressed());
}

// Keys past the fifteen of the buffer wait in the host's queue and follow in order as the
// buffer drains, which never holds more than fifteen.
TEST_F(KeyboardTest, BufferHoldsFifteenKeysAndTheRestWaitInOrder) {
  // Letters 'a' to 't' with a nonzero ASCII code, so each key is exactly one read. The first
  // fifteen, to 'o', fill the buffer and 'p' to 't' wait.
  for (int i = 0; i < 20; ++i) keyboard.push({static_cast<uint8_t>('a' + i), 0});
  EXPECT_EQ(keyboard.buffered(), 15);
  EXPECT_EQ(keyboard.waiting(), 5u);
  std::string read;
  while (keyboard.key_pressed()) {
    // Checked after key_pressed() and before the read, on each pass, so that a refill beyond the
    // limit would be caught while it lasts.
    EXPECT_LE(keyboard.buffered(), 15);
    read.push_back(static_cast<char>(keyboard.read_key()));
  }
  EXPECT_EQ(read, "abcdefghijklmnopqrst");
  // The ring wraps: later keys still come in order, extended ones with their second code.
  for (int i = 0; i < 16; ++i) keyboard.push({static_cast<uint8_t>('0' + i), 0});
  // With the sixteen before it and the 'q' after it this makes 18 keys but 19 codes, since the 0
  // here announces a second one.
  keyboard.push({0, 0x3B});
  keyboard.push({'q', 0x10});
  read.clear();
  while (keyboard.key_pressed()) read.push_back(static_cast<char>(keyboard.read_key()));
  // The NUL is appended as a char because inside the literal it would end the string.
  EXPECT_EQ(read, std::string("0123456789:;<=>?") + '\0' + '\x3B' + 'q');
}

// Break overtakes the 'a' typed before it: the read ends the program and never returns that key.
TEST_F(KeyboardTest, ReadAfterBreakEmptiesTheBufferWritesCaretCAndEndsWith255) {
  int chain_runs = 0;
  // A lambda without captures converts to the plain function pointer the chain takes, so the
  // counter travels as the void* argument.
  machine.chain().register_handler({[](void* n) { ++*static_cast<int*>(n); }, &chain_runs});
  press(character_key('a'));
  press(named_key(NamedKey::Break));
  press(character_key('b'));
  EXPECT_TRUE(keyboard.key_pressed());
  // read_key() leaves by way of the program's exit, and ExitCodeOf hands back the code it ended
  // with.
  EXPECT_EQ(ExitCodeOf([&] { keyboard.read_key(); }), 255);
  EXPECT_EQ(console.lines, std::vector<std::string>{"^C"});
  EXPECT_EQ(keyboard.buffered(), 0);
  EXPECT_EQ(chain_runs, 1);
}

// Neither the flush nor the check consumes the break. It counts as a waiting key, so a program
// that polls before reading does get to the read that ends it.
TEST_F(KeyboardTest, BreakIsOnlyActedUponByARead) {
  press(named_key(NamedKey::Break));
  keyboard.FlushKeyboard();
  EXPECT_TRUE(keyboard.key_pressed());
  EXPECT_TRUE(console.lines.empty());
  EXPECT_THROW(keyboard.read_key(), pc::ProgramExit);
}

TEST_F(KeyboardTest, ReadWaitsForTheNextKeyWithoutSpinning) {
  ScriptedKeys keys{clock, keyboard};
  // Registered as a source of the machine so that the keyboard can receive the scripted keys while
  // it waits inside read_key().
  machine.add_source(keys);
  keys.press_at(3'000'000, 'x');
  keys.press_at(3'000'000, named_key(NamedKey::Up));
  EXPECT_EQ(keyboard.read_key(), 'x');
  // The wait ended exactly when the key was due, at 3 seconds of virtual time.
  EXPECT_EQ(clock.now_us(), 3'000'000u);
  // Up was due at the same moment, so its two codes follow without another wait.
  EXPECT_EQ(keyboard.read_key(), 0);
  EXPECT_EQ(keyboard.read_key(), 0x48);
  // With no key to come, the read would wait for ever: the virtual clock says so.
  EXPECT_THROW(keyboard.read_key(), std::logic_error);
}

TEST_F(KeyboardTest, KeyCheckNeverWaitsButTakesInKeysThatHaveArrived) {
  ScriptedKeys keys{clock, keyboard};
  machine.add_source(keys);
  keys.press_at(12'000, 'k');
  EXPECT_FALSE(keyboard.key_pressed());
  EXPECT_EQ(clock.now_us(), 0u) << "an empty check let time pass";
  // The test moves the time itself, exactly to the moment the key is due, which already counts as
  // arrived.
  clock.advance_us(12'000);
  EXPECT_TRUE(keyboard.key_pressed());
  // A check that finds a key takes no time either.
  EXPECT_EQ(clock.now_us(), 12'000u);
  EXPECT_EQ(keyboard.read_key(), 'k');
}

}  // namespace
