/*
 * Drives the console's VFO A and VFO B frequency entry with timed key presses and checks the
 * commands sent, the screen and the warning tones. An entry call blocks while it waits for digits,
 * so the tests schedule keys and screen probes first, then make the call, then inspect what the
 * rig recorded. Five digits become four packed decimal bytes plus an opcode. Wrong keys, two-code
 * keys, early typing and Break are covered as well.
 */
#include "console/frequency_entry.h"

#include <gtest/gtest.h>

#include "rig.h"

namespace {

using screen::NamedKey;
constexpr uint64_t kMs = Rig::kMs, kSecond = Rig::kSecond;

// Keys one millisecond apart from `at_us` on, so that each is read on its own.
void TypeSlowly(Rig& rig, std::string_view digits, uint64_t at_us) {
  for (char c : digits) {
    // Advancing before typing puts the first key 1 ms after `at_us`: "14195" from t0 arrives at t0
    // + 1 ms to t0 + 5 ms.
    at_us += kMs;
    rig.type(std::string(1, c), at_us);
  }
}

struct EntryCase {
  std::string digits;
  // The digits go in pairs from the right, after a zero byte: "14195" gives 00, then 95, 41 and
  // 01, the last holding the first digit alone.
  std::string parameters;  // P1 to P4
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.digits; }

class ConsoleFrequencyEntryExamples : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ConsoleFrequencyEntryExamples, SendTheDigitsAsPackedDecimalWithTheVfosOpcode) {
  const EntryCase& c = GetParam();
  for (const bool vfo_a : {true, false}) {
    SCOPED_TRACE(vfo_a ? "VFO A" : "VFO B");
    Rig rig;
    rig.start();
    rig.pass();
    // The pass has already put its own reads on the wire; counting from here leaves only what the
    // entry sends.
    const size_t before = rig.command_count();
    TypeSlowly(rig, c.digits, rig.now());
    vfo_a ? console::EnterVfoAFrequency(rig.g, rig.s) : console::EnterVfoBFrequency(rig.g, rig.s);

    std::vector<std::string> expected{c.parameters + (vfo_a ? " 0A" : " 8A")};
    if (vfo_a) expected.emplace_back(kStatusUpdate);  // VFO A is read back at once; B is not
    EXPECT_EQ(rig.commands(before), expected);
    // After the entry CommandPart still holds the four parameter bytes, without the opcode.
    EXPECT_EQ(rig.g.CommandPart.hex(), c.parameters);
    EXPECT_TRUE(rig.audio.tones.empty());
  }
}

// Leading zeros must be typed and are kept, as in "00136". Even "00000" is sent without a warning:
// the entry does not check the range.
INSTANTIATE_TEST_SUITE_P(Digits, ConsoleFrequencyEntryExamples,
                         ::testing::Values(EntryCase{"14195", "00 95 41 01"},
                                           EntryCase{"07050", "00 50 70 00"},
                                           EntryCase{"00136", "00 36 01 00"},
                                           EntryCase{"99999", "00 99 99 09"},
                                           EntryCase{"00000", "00 00 00 00"}));

TEST(ConsoleFrequencyEntry, DrawsPromptAndDigitsBesideTheFrequencyRowAndClearsThemAfterwards) {
  struct Row {
    void (*enter)(state::Globals&, console::Services&);
    int y;
    const char* prompt;
  };
  for (const Row& row : {Row{console::EnterVfoAFrequency, 70, "Set VFO-A"},
                         Row{console::EnterVfoBFrequency, 190, "Set VFO-B"}}) {
    Rig rig;
    rig.start();
    const uint64_t t0 = rig.now();
    TypeSlowly(rig, "14195", t0);
    screen::Framebuffer after_four;
    // This falls between the fourth digit at t0 + 4 ms and the fifth at t0 + 5 ms, while the entry
    // still waits. It must be scheduled before the call, which returns only once the line is
    // erased again.
    rig.probe.at(t0 + 4 * kMs + 500, [&] { after_four = rig.frame(); });
    row.enter(rig.g, rig.s);

    // The digit field erase has wiped the prompt's "?": the digits stand right after it.
    EXPECT_TRUE(ShowsText(after_four, 5, row.y, row.prompt, 14));
    EXPECT_TRUE(ShowsText(after_four, 85, row.y, " 1419", 14));
    // Characters are 8 pixels wide: the blank and four digits fill x 85 to 124, so the fifth
    // digit's cell, x 125 to 132, is still black.
    EXPECT_TRUE(Filled(after_four, 125, row.y, 132, row.y + 7, 0));
    // At the end the line from x 5 to x 156 is blank again.
    EXPECT_TRUE(Filled(rig.frame(), 5, row.y, 156, row.y + 7, 0));
    EXPECT_EQ(rig.graphics.color(), 15);
  }
}

// The radio takes the new frequency; VFO A is read back at once, VFO B with the next pass.
TEST(ConsoleFrequencyEntry, TheNewFrequencyShowsAtOnceForAAndAfterTheNextStatusUpdateForB) {
  Rig rig;
  rig.start();
  rig.pass();
  TypeSlowly(rig, "07074", rig.now());
  console::EnterVfoAFrequency(rig.g, rig.s);
  EXPECT_TRUE(ShowsText(rig.frame(), 430, 70, "7.074,00 kHz", 15));

  // The entry for B only writes, so the panel keeps the 7.050,00 kHz read by the first pass until
  // another pass reads the radio.
  TypeSlowly(rig, "21300", rig.now());
  console::EnterVfoBFrequency(rig.g, rig.s);
  EXPECT_TRUE(ShowsText(rig.frame(), 430, 190, "7.050,00 kHz", 15));
  rig.pass();
  EXPECT_TRUE(ShowsText(rig.frame(), 430, 190, "21.300,00 kHz", 15));
}

// The "x" comes in place of the fourth digit and sounds a 10 second tone, so the frame at 11 s and
// the digits from 12 s on belong to the second attempt. Had the "99" survived the flush, that
// attempt would have taken 99070 and sent 00 70 90 09.
TEST(ConsoleFrequencyEntry, AWrongKeyWarnsFlushesAndStartsAgainFromTheFirstDigit) {
  Rig rig;
  rig.start();
  const uint64_t t0 = rig.now();
  TypeSlowly(rig, "141x", t0);
  rig.type("99", t0 + 5 * kSecond);  // typed during the tone: flushed
  screen::Framebuffer after_tone;
  rig.probe.at(t0 + 11 * kSecond, [&] { after_tone = rig.frame(); });
  TypeSlowly(rig, "07050", t0 + 12 * kSecond);
  console::EnterVfoAFrequency(rig.g, rig.s);

  ASSERT_EQ(rig.audio.tones.size(), 1u);
  EXPECT_EQ(rig.audio.tones[0].hz, 200u);
  EXPECT_EQ(rig.audio.tones[0].length_ms(), 10000u);
  // No pass has run, so this is all the traffic since the start: the abandoned "141" put nothing
  // on the wire.
  EXPECT_EQ(rig.commands(), (std::vector<std::string>{"00 50 70 00 0A", std::string(kStatusUpdate)}));
  // The new attempt begins with an erased digit field; the prompt stays.
  EXPECT_TRUE(ShowsText(after_tone, 5, 70, "Set VFO-A", 14));
  EXPECT_TRUE(Filled(after_tone, 85, 70, 132, 77, 0));
}

struct ExtendedCase {
  const char* name;
  screen::HostKey key;
  // How many digits are still needed depends on the key: Up leaves all five to type, while Alt+B
  // has already entered a 0, so "7050" completes 07050.
  std::string digits_after;
  size_t warnings;
  std::string sent;
};
void PrintTo(const ExtendedCase& c, std::ostream* os) { *os << c.name; }

class ConsoleExtendedKeysInTheEntry : public ::testing::TestWithParam<ExtendedCase> {};

// The 0 warns; the held second code then becomes the first key of the next attempt.
TEST_P(ConsoleExtendedKeysInTheEntry, CountAsTwoKeys) {
  const ExtendedCase& c = GetParam();
  Rig rig;
  rig.start();
  const uint64_t t0 = rig.now();
  rig.keys.press_at(t0 + kMs, c.key);
  // Two warning tones of 10 seconds may come first; digits typed during them would be flushed, so
  // they wait until 30 s.
  TypeSlowly(rig, c.digits_after, t0 + 30 * kSecond);
  console::EnterVfoBFrequency(rig.g, rig.s);
  EXPECT_EQ(rig.audio.tones.size(), c.warnings);
  EXPECT_EQ(rig.commands(), std::vector<std::string>{c.sent});
}

INSTANTIATE_TEST_SUITE_P(Keys, ConsoleExtendedKeysInTheEntry,
                         ::testing::Values(ExtendedCase{"CursorUpWarnsTwice", screen::named_key(NamedKey::Up),
                                                        "14195", 2, "00 95 41 01 8A"},
                                           // Alt+B's second code is 0x30, the character "0": it enters d1.
                                           ExtendedCase{"AltBEntersZero",
                                                        screen::character_key('b', false, true), "7050", 1,
                                                        "00 50 70 00 8A"}),
                         [](const auto& p) { return std::string(p.param.name); });

// The first "A" opens the entry through HandleKeys and the second is the early key. The digits
// come a second later, after the flush; an "A" left in the buffer would count as a wrong key and
// sound the tone.
TEST(ConsoleFrequencyEntry, KeysTypedBeforeTheEntryAreFlushedWithoutAWarning) {
  Rig rig;
  rig.start();
  rig.type("AA");
  TypeSlowly(rig, "14195", rig.now() + kSecond);
  console::HandleKeys(rig.g, rig.s);
  EXPECT_TRUE(rig.audio.tones.empty());
  EXPECT_EQ(rig.commands(), (std::vector<std::string>{"00 95 41 01 0A", std::string(kStatusUpdate)}));
}

// Two digits are already accepted when Break arrives. The program ends from inside the entry with
// the serial line closed, and the partial frequency is dropped.
TEST(ConsoleFrequencyEntry, BreakDuringTheEntryEndsWith255AndSendsNothing) {
  Rig rig;
  rig.start();
  const uint64_t t0 = rig.now();
  TypeSlowly(rig, "14", t0);
  rig.keys.press_at(t0 + kSecond, screen::named_key(NamedKey::Break));
  EXPECT_EQ(rig.ends([&] { console::EnterVfoAFrequency(rig.g, rig.s); }), 255);
  EXPECT_EQ(rig.command_count(), 0u);
  EXPECT_EQ(rig.text.lines.back(), "^C");
  EXPECT_FALSE(rig.sim.is_open());
}

}  // namespace
