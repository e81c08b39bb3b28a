/*
 * Checks the reader of key=value text that sets up a radio state. One test reads a file with many
 * kinds of setting and looks at the resulting fields; the others give it bad lines or a missing
 * file and expect a std::runtime_error.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "radio/state_settings.h"

namespace {

using radio::RadioState;

TEST(StateSettings, AStateFileSetsFrequenciesModesRecordsMetersAndFlags) {
  // The text mixes the accepted forms: a comment, a blank line, spaces around '=', decimal and 0x
  // numbers, and bare hex bytes split by spaces or commas.
  std::istringstream file(
      "# a quiet evening on 40 m\n"
      "vfo_a_hz = 7074000\n"
      "mode_a=pkt\n"
      "\n"
      "record_b=00 00 18 6A 00 FF F0 82 80 15 00 00 00 00 00 00\n"
      "mode_b=3\n"
      "meter_00=200\n"
      "meter_F4=0x10\n"
      "flags=01,02,04,08,10,20\n"
      "contest_number=42\n");
  RadioState s;
  radio::read_state(s, file, "evening.state");
  EXPECT_EQ(s.vfo_a.frequency_hz(), 7'074'000);
  EXPECT_EQ(s.vfo_a.mode_number(), 6);
  EXPECT_EQ(s.vfo_a.bytes[radio::VfoRecord::kFilter], 0x11);  // kept
  // Record bytes 1 to 4 are 0x00186A00, or 1,600,000 steps of 0.625 Hz.
  EXPECT_EQ(s.vfo_b.frequency_hz(), 1'000'000);
  // FF F0 is a signed 16-bit value, high byte first.
  EXPECT_EQ(s.vfo_b.clarifier_steps(), -16);
  // The record set 0x82; mode_b=3 on the next line replaces the mode number and leaves the top
  // bit.
  EXPECT_EQ(s.vfo_b.bytes[radio::VfoRecord::kMode], 0x83);  // the on/off bit stays
  EXPECT_EQ(s.vfo_b.bytes[radio::VfoRecord::kVfoFlags], 0x15);
  EXPECT_EQ(s.meter(0x00), 200);
  EXPECT_EQ(s.meter(0xF4), 0x10);
  EXPECT_EQ(s.flags, (std::array<uint8_t, 6>{0x01, 0x02, 0x04, 0x08, 0x10, 0x20}));
  EXPECT_EQ(s.contest_number, 42);
}

TEST(StateSettings, ErrorsNameTheLineAndTheFault) {
  struct Bad {
    const char* text;
    const char* message;
  };
  // The number after "s:" counts from 1 and includes blank lines, as the last case shows.
  const Bad cases[] = {
      {"vfo_a_hz=14195000\nvfo_a_hz=fast\n", "s:2: not a number"},
      {"mode_a=SSB\n", "s:1: mode"},
      {"meter_82=1\n", "s:1: no meter code"},
      {"meter_00=256\n", "s:1: 256 is outside 0 to 255"},
      {"flags=08 20 10\n", "s:1: flags are 6 bytes"},
      {"record_a=01 02\n", "s:1: a VFO record is 16 bytes"},
      {"colour=red\n", "s:1: unknown setting 'colour'"},
      {"\n\nvfo_b_hz\n", "s:3: expected key=value"},
  };
  for (const auto& c : cases) {
    RadioState s;
    std::istringstream in(c.text);
    try {
      radio::read_state(s, in, "s");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const std::runtime_error& e) {
      // Finding the text at position 0 makes this a prefix check, so a message may go on with more
      // detail.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
}

TEST(StateSettings, AMissingFileIsAnError) {
  RadioState s;
  EXPECT_THROW(radio::load_state_file(s, "/nonexistent/radio.state"), std::runtime_error);
}

}  // namespace
