/*
 * Runs the console against a simulated radio, screen, keyboard and speaker, and checks the
 * commands on the wire, the tones, the text and the pixels. Keys are queued with times on the
 * rig's clock before the code under test runs, and are taken as that clock reaches them. Tests of
 * one step call start() and then pass() or HandleKeys(); those of the whole program call run() and
 * type the port's digit first. Hooks on the tone, the display and the clock let a test look at
 * states that are gone when the call returns.
 */
#include <gtest/gtest.h>

#include <csignal>

#include "console/layout.h"
#include "panels/vfo_panel.h"
#include "picture.h"
#include "rig.h"

namespace {

using console::HandleKeys;
using screen::NamedKey;
constexpr uint64_t kMs = Rig::kMs, kSecond = Rig::kSecond;

// The 200 Hz tones recorded, each with its length in ms.
std::vector<uint64_t> WarningTones(const Rig& rig) {
  std::vector<uint64_t> out;
  for (const Tone& t : rig.audio.tones) {
    if (t.hz == 200) out.push_back(t.length_ms());
  }
  return out;
}

TEST(ConsoleStartUp, ScreenAfterStartUpAndAfterOnePassMatchTheReferences) {
  Rig rig;
  rig.start();
  EXPECT_EQ(picture::compare_with_reference(rig.frame(), "after_start_up"), "");
  // Starting up draws the screen without asking the radio anything; the first command belongs to
  // the first pass.
  EXPECT_EQ(rig.command_count(), 0u);
  EXPECT_EQ(rig.g.ScanEnabled, 1);

  rig.pass();
  EXPECT_EQ(picture::compare_with_reference(rig.frame(), "after_one_pass"), "");
  EXPECT_EQ(rig.graphics.color(), 15);

  // A few places by hand, so that a wrong reference cannot hide them.
  const auto& f = rig.frame();
  EXPECT_TRUE(ShowsText(f, 30, 20, " FT1000MP", 14));
  EXPECT_TRUE(Filled(f, 0, 50, 799, 50, 15));
  EXPECT_TRUE(Filled(f, 250, 51, 250, 599, 15));
  EXPECT_TRUE(Filled(f, 799, 0, 799, 599, 15));
  EXPECT_TRUE(ShowsText(f, 260, 570, "ON", 14));
  EXPECT_TRUE(ShowsText(f, 320, 570, "OFF", 3));
  EXPECT_TRUE(ShowsText(f, 5, 570, "<Q>uit", 15));
  EXPECT_TRUE(ShowsText(f, 100, 270, "<A-B> set VFO A/B", 15));
  EXPECT_TRUE(ShowsText(f, 500, 280, "<9>  write message into memory", 64));
  EXPECT_TRUE(ShowsText(f, 5, 270, "<S>CAN ON", 15));
  EXPECT_TRUE(ShowsText(f, 430, 70, "14.195,00 kHz", 15));
  EXPECT_TRUE(ShowsText(f, 430, 190, "7.050,00 kHz", 15));
}

TEST(ConsoleStartUp, AsksForThePortAtItsPlaceAndListsWhatEachPortIs) {
  Rig rig;
  rig.ports[0] = {console::ComPort::Kind::Device,
                  "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"};
  // Three wrong answers and a right one. They come 20 seconds apart, so that each 10-second
  // warning is over before the next key.
  rig.type("0");
  rig.type("7", 20 * kSecond);
  rig.type("x", 40 * kSecond);
  rig.type("3", 60 * kSecond);
  console::AskComPort(rig.g, rig.s, rig.ports);

  // The index counts from 0, so the answer 3 gives 2.
  EXPECT_EQ(rig.g.ComPortIndex, 2);
  EXPECT_EQ(WarningTones(rig), (std::vector<uint64_t>{10000, 10000, 10000}));
  EXPECT_EQ(rig.text.row(10), std::string(9, ' ') + std::string(console::kPortQuestion));
  EXPECT_EQ(rig.text.row(11), "");
  EXPECT_EQ(rig.text.row(12), "         1  /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
  EXPECT_EQ(rig.text.row(13), "         2  none");
  EXPECT_EQ(rig.text.row(16), "         5  built-in simulated radio");
  EXPECT_EQ(rig.text.row(17), "         6  none");
  // Asked four times, the same text each time.
  EXPECT_EQ(std::count(rig.text.lines.begin(), rig.text.lines.end(), std::string(console::kPortQuestion)), 4);
}

TEST(ConsoleStartUp, OpensTheChosenPortAt4800EightNoneTwoWithTheModemLinesUp) {
  Rig rig;
  rig.start();
  ASSERT_TRUE(rig.sim.is_open());
  // UARTs count from 0 too: number 4 is the fifth port, the one listed as the simulated radio.
  const pc::LineSettings line = rig.machine.uart(4)->settings();
  EXPECT_EQ(line.baud, 4800u);
  EXPECT_EQ(line.data_bits, 8);
  EXPECT_EQ(line.parity, pc::Parity::None);
  EXPECT_EQ(line.stop_bits, 2);
  EXPECT_EQ(rig.text.clears, 1);
  EXPECT_EQ(rig.notices.current(), "");
}

TEST(ConsoleMainLoop, OnePassSendsTheStatusUpdateTheFourteenMeterReadsAndTheFlagsRead) {
  Rig rig;
  rig.start();
  rig.pass();
  ASSERT_EQ(rig.commands(), OnePassCommands());

  // The bytes that came back after each command, before the next one went out.
  std::vector<size_t> reply_lengths;
  size_t sent = 0;
  for (const WireByte& b : rig.wire.both) {
    if (b.sent) {
      // Commands are five bytes long. The fifth byte (count 4 before the increment) completes one
      // and opens a new reply count at 0, so a command without an answer would stay in the list as
      // 0.
      if (sent++ % 5 == 4) reply_lengths.push_back(0);
    } else {
      ASSERT_FALSE(reply_lengths.empty()) << "a byte came before the first command was whole";
      ASSERT_EQ(sent % 5, 0u) << "a byte came in the middle of a command";
      ++reply_lengths.back();
    }
  }
  // Sixteen replies in all: 32 bytes for the status update, 5 for each of the fourteen meters and
  // 6 for the flags.
  std::vector<size_t> expected{32};
  expected.insert(expected.end(), 14, 5);
  expected.push_back(6);
  EXPECT_EQ(reply_lengths, expected);
  EXPECT_FALSE(rig.driver.SerialDataReady());
  // The buffer still holds the last reply of the pass, the one to the flags read.
  EXPECT_EQ(rig.g.ReplyBuffer.length(), 6);
}

struct KeyCase {
  const char* name;
  std::string first;  // typed before the key check (or the named key below)
  std::string later;  // typed a second later
  std::vector<std::string> sent;
  std::vector<std::pair<uint32_t, uint64_t>> tones;  // Hz, ms
  int exit_code;                                     // -1: the key check returned
  // Pressed ahead of anything in first.
  NamedKey named = NamedKey::None;
};

// Test listings name the case, not its bytes.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class ConsoleKeyCommands : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ConsoleKeyCommands, CarryOutTheirCommand) {
  const KeyCase& c = GetParam();
  Rig rig;
  rig.start();
  if (c.named != NamedKey::None) rig.press(c.named);
  rig.type(c.first);
  // The delay puts these keys after the command has begun: the digits of a frequency for A and B,
  // or the second S, without which the key check would not return from scanning off.
  rig.type(c.later, rig.now() + kSecond);
  // ends() gives the exit code, or -1 when HandleKeys simply returned; the two outcomes leave
  // different things to check below.
  const int code = rig.ends([&] { HandleKeys(rig.g, rig.s); });

  EXPECT_EQ(code, c.exit_code);
  EXPECT_EQ(rig.commands(), c.sent);
  std::vector<std::pair<uint32_t, uint64_t>> tones;
  for (const Tone& t : rig.audio.tones) tones.emplace_back(t.hz, t.length_ms());
  EXPECT_EQ(tones, c.tones);
  if (code == -1) {
    EXPECT_EQ(rig.graphics.color(), 15);
    EXPECT_TRUE(ShowsText(rig.frame(), 5, 270, "<S>CAN ON", 15));
    // Holds for the two scan cases as well, since their second key turns scanning on again.
    EXPECT_EQ(rig.g.ScanEnabled, 1);
  } else {
    EXPECT_FALSE(rig.graphics.is_open());
    EXPECT_FALSE(rig.driver.IsOpen());
    EXPECT_FALSE(rig.sim.is_open());
  }
}

std::vector<KeyCase> KeyCases() {
  const std::vector<std::pair<uint32_t, uint64_t>> beep{{1000, 100}}, warning{{200, 10000}};
  // The typed 14195, two digits to a byte and the lowest pair first: read backwards, 01 41 95 00
  // is 14195 with two zeros behind it. The fifth byte tells the VFOs apart, 0A for A and 8A for B.
  // Only setting A is followed by a status update.
  const std::string set = "00 95 41 01 ";
  return {
      {"NoKey", "", "", {}, {}, -1},
      {"Space", " ", "", {}, {}, -1},
      {"Digit1", "1", "", {"00 04 01 1B 70"}, beep, -1},
      {"Digit2", "2", "", {"00 05 01 1B 70"}, beep, -1},
      {"Digit3", "3", "", {"00 07 01 1B 70"}, beep, -1},
      {"Digit4", "4", "", {"00 06 01 1B 70"}, beep, -1},
      {"Digit5", "5", "", {"00 00 01 1B 70"}, beep, -1},
      {"Digit6", "6", "", {"00 01 01 1B 70"}, beep, -1},
      {"Digit7", "7", "", {"00 02 01 1B 70"}, beep, -1},
      {"Digit8", "8", "", {"00 03 01 1B 70"}, beep, -1},
      {"Digit9", "9", "", {"00 09 01 1B 70"}, beep, -1},
      {"Digit0", "0", "", {"00 08 01 1B 70"}, beep, -1},
      {"UpperA", "A", "14195", {set + "0A", std::string(kStatusUpdate)}, {}, -1},
      {"LowerA", "a", "14195", {set + "0A", std::string(kStatusUpdate)}, {}, -1},
      {"UpperB", "B", "14195", {set + "8A"}, {}, -1},
      {"LowerB", "b", "14195", {set + "8A"}, {}, -1},
      {"ScanOffAndOn", "S", "s", {}, {}, -1},
      {"ScanOffAndOnLower", "s", "S", {}, {}, -1},
      {"UpperQ", "Q", "", {}, {}, 0},
      {"LowerQ", "q", "", {}, {}, 0},
      {"LetterC", "c", "", {}, warning, -1},
      {"Bang", "!", "", {}, warning, -1},
      {"Enter", "", "", {}, warning, -1, NamedKey::Enter},
      {"Escape", "", "", {}, warning, -1, NamedKey::Escape},
      {"Backspace", "", "", {}, warning, -1, NamedKey::Backspace},
  };
}

// The case names become part of the test names, where GoogleTest takes no punctuation; hence
// "Bang" for the exclamation mark.
INSTANTIATE_TEST_SUITE_P(Keys, ConsoleKeyCommands, ::testing::ValuesIn(KeyCases()),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ConsoleKeys, InvalidKeyClearsTheBandWarnsSoundsAndRedrawsTheMenu) {
  Rig rig;
  rig.start();
  rig.pass();
  const screen::Framebuffer before = rig.frame();
  screen::Framebuffer during;
  // The warning is gone by the time HandleKeys returns, so the frame is copied as the tone starts.
  rig.audio.on_tone = [&] { during = rig.frame(); };
  rig.type("c");
  HandleKeys(rig.g, rig.s);

  ASSERT_EQ(WarningTones(rig), std::vector<uint64_t>{10000});
  // While the tone sounds: the right half of the band holds only the warning.
  EXPECT_TRUE(ShowsText(during, 252, 270, "invalid key", 4));
  // These four rectangles are the band less the text. Eleven characters of 8 pixels from x 252 end
  // at 339, which leaves column 251 and everything from 340 on to be blank.
  EXPECT_TRUE(Filled(during, 251, 248, 798, 269, 0));
  EXPECT_TRUE(Filled(during, 251, 278, 798, 299, 0));
  EXPECT_TRUE(Filled(during, 340, 270, 798, 277, 0));
  EXPECT_TRUE(Filled(during, 251, 270, 251, 277, 0));
  // The frame lines around it are untouched.
  EXPECT_TRUE(Filled(during, 250, 246, 250, 299, 15));
  EXPECT_TRUE(Filled(during, 251, 245, 798, 245, 15));
  EXPECT_TRUE(Filled(during, 251, 300, 798, 300, 15));
  EXPECT_TRUE(Filled(during, 799, 245, 799, 300, 15));
  // Afterwards the screen is as it was: band cleared again, menu redrawn.
  EXPECT_EQ(rig.frame().pixels(), before.pixels());
  EXPECT_EQ(rig.graphics.color(), 15);
}

// An extended key reads as two codes, a zero and then its scan code. The zero is an invalid key
// and sounds the warning; Page Down's scan code, 81, is the character Q and quits.
TEST(ConsoleKeys, PageDownWarnsAndThenQuits) {
  Rig rig;
  rig.type("5");
  rig.press(NamedKey::PageDown, 3 * kSecond);
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(WarningTones(rig), std::vector<uint64_t>{10000});
  EXPECT_FALSE(rig.graphics.is_open());
}

// Cursor Up is a zero and then 72, the character H. Neither is a command, and each key check takes
// just one of the two codes, so the second warning waits for the second call.
TEST(ConsoleKeys, CursorUpWarnsTwiceAtTwoKeyChecks) {
  Rig rig;
  rig.start();
  rig.press(NamedKey::Up);
  HandleKeys(rig.g, rig.s);
  EXPECT_EQ(WarningTones(rig).size(), 1u);
  HandleKeys(rig.g, rig.s);
  EXPECT_EQ(WarningTones(rig).size(), 2u);
  EXPECT_EQ(rig.command_count(), 0u);
}

TEST(ConsoleKeys, WhileScanningIsOffNoPanelRunsAndDigitsStillWork) {
  Rig rig;
  rig.start();
  rig.pass();
  // Marks where the log of the first pass ends, so that only later commands are compared.
  const size_t before = rig.command_count();
  const uint64_t t0 = rig.now();
  bool off_shown = false;
  // The beep of the digit 1 is the one tone here, and it sounds while scanning is off: the moment
  // to look at the menu line.
  rig.audio.on_tone = [&] { off_shown = ShowsText(rig.frame(), 5, 270, "<S>CAN OFF", 15); };
  rig.type("s");
  rig.type("1", t0 + 5 * kSecond);
  rig.type("S", t0 + 60 * kSecond);
  HandleKeys(rig.g, rig.s);

  // HandleKeys kept hold of control until the second S, a minute on. That is why no panel command
  // appears among those sent.
  EXPECT_GE(rig.now(), t0 + 60 * kSecond);
  EXPECT_EQ(rig.commands(before), std::vector<std::string>{"00 04 01 1B 70"});
  EXPECT_TRUE(off_shown);
  EXPECT_TRUE(ShowsText(rig.frame(), 5, 270, "<S>CAN ON", 15));
  EXPECT_EQ(rig.g.ScanEnabled, 1);
}

// Both VFO panels draw from one status update, which the VFO A panel requests. A digit taken
// between them puts its own reply in the shared buffer, and the VFO B panel must still draw the
// earlier data.
TEST(ConsoleKeys, ADigitBetweenTheVfoPanelsLeavesTheVfoBRecordAlone) {
  Rig rig;
  rig.start();
  rig.pass();
  // The VFO-B fields as a normal pass draws them.
  auto vfo_b = [&rig] {
    std::vector<uint8_t> area;
    for (int y = 180; y < 240; ++y) {
      for (int x = 251; x < 799; ++x) area.push_back(rig.frame().at(x, y));
    }
    return area;
  };
  const std::vector<uint8_t> normal = vfo_b();

  const size_t before = rig.command_count();
  panels::ShowVfoAData(rig.g, rig.s.panels());
  rig.type("7");
  HandleKeys(rig.g, rig.s);
  // The digit's 5-byte reply has replaced the status update in the buffer.
  EXPECT_EQ(rig.g.ReplyBuffer.length(), 5);
  panels::ShowVfoBData(rig.g, rig.s.panels());

  // No second status update: the VFO B panel asked the radio for nothing.
  EXPECT_EQ(rig.commands(before), (std::vector<std::string>{std::string(kStatusUpdate), "00 02 01 1B 70"}));
  EXPECT_EQ(vfo_b(), normal);
  EXPECT_TRUE(ShowsText(rig.frame(), 430, 190, "7.050,00 kHz", 15));
}

TEST(ConsoleKeys, ThreeKeysTypedAheadAreTakenOnePerKeyCheck) {
  Rig rig;
  rig.start();
  rig.type("123");
  rig.pass();
  std::vector<std::string> expected = OnePassCommands();
  // The later place is filled first, while index 1 still means "behind the status update";
  // inserting at the front first would shift it. The result is key 1, the status update, keys 2
  // and 3, then the meters.
  expected.insert(expected.begin() + 1, {"00 05 01 1B 70", "00 07 01 1B 70"});
  expected.insert(expected.begin(), "00 04 01 1B 70");
  EXPECT_EQ(rig.commands(), expected);
}

// A paste longer than the BIOS buffer: every key is taken in turn, the last one too.
TEST(ConsoleKeys, KeysPastedBeyondTheBufferAreAllTaken) {
  Rig rig;
  rig.type("5");
  // Twenty invalid keys at 10 seconds of warning each take 200 seconds, so the Q is due long
  // before the Break at 1000.
  rig.type("cccccccccccccccccccc" "q", 2 * kSecond);
  rig.press(NamedKey::Break, 1000 * kSecond);  // ends a run that lost the Q
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(WarningTones(rig), std::vector<uint64_t>(20, 10000));
}

TEST(ConsoleEnds, QuitClosesTheGraphicsScreenThenThePortAndExitsZero) {
  Rig rig;
  rig.type("5");
  rig.type("q", 2 * kSecond);
  bool port_open_when_screen_closed = false;
  // Looks at the port from inside the closing of the display; afterwards both are closed and their
  // order could not be told.
  rig.display.on_close = [&] { port_open_when_screen_closed = rig.sim.is_open(); };
  EXPECT_EQ(rig.run(), 0);
  EXPECT_EQ(rig.display.closes, 1);
  EXPECT_TRUE(port_open_when_screen_closed);
  EXPECT_FALSE(rig.sim.is_open());
  EXPECT_TRUE(rig.machine.chain().ran());
}

TEST(ConsoleEnds, BreakKeyEndsWith255LeavingTheScreenOpenButClosingThePort) {
  Rig rig;
  rig.type("5");
  rig.press(NamedKey::Break, 2 * kSecond);
  EXPECT_EQ(rig.run(), 255);
  // Unlike Q, Break does not close the graphics screen, yet the exit chain still closes the port.
  EXPECT_EQ(rig.display.closes, 0);
  EXPECT_TRUE(rig.graphics.is_open());
  EXPECT_FALSE(rig.sim.is_open());
  EXPECT_EQ(rig.text.lines.back(), "^C");
}

// Here no port has been chosen and no graphics started, and the exit code is the same 255.
TEST(ConsoleEnds, BreakKeyAtThePortQuestion) {
  Rig rig;
  rig.press(NamedKey::Break);
  EXPECT_EQ(rig.run(), 255);
  EXPECT_EQ(rig.text.lines.back(), "^C");
}

TEST(ConsoleEnds, FailedGraphicsStartWritesTheBgiErrorAfterTheQuestionAndExitsOne) {
  Rig rig;
  rig.display.fail = true;
  rig.type("5");
  EXPECT_EQ(rig.run(), 1);
  EXPECT_EQ(rig.text.lines.back(), screen::Graphics::kNotInitialized);
  // The question stands in row 10 and the six ports in rows 12 to 17, so the error takes the next
  // free row.
  EXPECT_EQ(rig.text.row(18), screen::Graphics::kNotInitialized);
  EXPECT_NE(rig.graphics.failure().find(HeadlessDisplay::kNoDisplay), std::string::npos);
  EXPECT_FALSE(rig.sim.is_open());  // opened before the graphics start, closed by the chain
  EXPECT_TRUE(rig.machine.chain().ran());
}

TEST(ConsoleEnds, ASignalEndsThroughTheChainWith128PlusItsNumber) {
  for (const int sig : {SIGTERM, SIGHUP}) {
    Rig rig;
    rig.start();
    // The signal is only noted here; the program ends during the pass that follows, with 143 for
    // SIGTERM (15) and 129 for SIGHUP (1).
    rig.machine.note_signal(sig);
    EXPECT_EQ(rig.ends([&] { rig.pass(); }), 128 + sig);
    EXPECT_FALSE(rig.sim.is_open());
  }
}

TEST(ConsoleEnds, ClosingTheWindowDuringTheWarningToneQuitsAtOnce) {
  Rig rig;
  rig.start();
  const uint64_t t0 = rig.now();
  rig.type("c");
  // The probe runs at a waiting point of the machine, here inside the wait for the tone, so
  // QuitProgram is called from within HandleKeys.
  rig.probe.at(t0 + 2 * kSecond, [&] { console::QuitProgram(rig.g, rig.s); });
  EXPECT_EQ(rig.ends([&] { HandleKeys(rig.g, rig.s); }), 0);
  // The full tone would have lasted until 10 seconds after t0, so ending before 3 shows that it
  // was cut short.
  EXPECT_LT(rig.now(), t0 + 3 * kSecond);
  EXPECT_FALSE(rig.graphics.is_open());
  EXPECT_FALSE(rig.sim.is_open());
}

}  // namespace
