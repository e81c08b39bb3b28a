/*
 * Feeds five-byte commands to the radio model and checks its replies, its state and its log. A
 * table covers single commands, run one per test; the tests after it cover sequences, framing,
 * pauses and a moving meter. Bytes go in and replies come out at times in microseconds, so cases
 * that depend on a pause pass explicit times. The expectations rest on a starting state with VFO A
 * at 14195 kHz and VFO B at 7050 kHz.
 */
#include <algorithm>
#include <cctype>
#include <functional>
#include <string>

#include "model_fixture.h"
#include "radio/radio_log.h"

namespace {

using RadioModel = ModelFixture;

using radio::RadioState;
using Bytes = std::vector<uint8_t>;

// Bytes 1 to 4 hold the frequency, most significant first: 0x015A8EC0 is 22712000, at 1600 units
// to the kHz 14195 kHz. Byte 7 is the mode and byte 8 the filters. The records must stay above the
// case table, which is built from them at start-up in order of definition.
const Bytes kRecordA = {0x00, 0x01, 0x5A, 0x8E, 0xC0, 0x00, 0x00, 0x01, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kRecordB = {0x00, 0x00, 0xAC, 0x1E, 0x80, 0x00, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

struct CommandCase {
  const char* name;
  Bytes in;
  Bytes out;
  std::function<void(const RadioState&)> check_after;  // empty: the state is as it was
};

void hz_is(const RadioState& s, int64_t a_hz, int64_t b_hz) {
  EXPECT_EQ(s.vfo_a.frequency_hz(), a_hz);
  EXPECT_EQ(s.vfo_b.frequency_hz(), b_hz);
}
// The check for one VFO also holds the other at its starting frequency, so a command that sets the
// wrong VFO fails.
auto vfo_a_hz(int64_t hz) { return [hz](const RadioState& s) { hz_is(s, hz, 7'050'000); }; }
auto vfo_b_hz(int64_t hz) { return [hz](const RadioState& s) { hz_is(s, 14'195'000, hz); }; }
auto flags_are(std::array<uint8_t, 6> flags) {
  return [flags](const RadioState& s) {
    EXPECT_EQ(s.flags, flags);
    hz_is(s, 14'195'000, 7'050'000);
  };
}
auto vfo_a_mode(uint8_t mode_byte, uint8_t filter_byte) {
  // Captured by value, because the check runs long after these arguments are gone.
  return [=](const RadioState& s) {
    EXPECT_EQ(s.vfo_a.bytes[radio::VfoRecord::kMode], mode_byte);
    EXPECT_EQ(s.vfo_a.bytes[radio::VfoRecord::kFilter], filter_byte);
    EXPECT_EQ(s.vfo_b, RadioState().vfo_b);
  };
}
auto unchanged_vfos() { return [](const RadioState& s) { hz_is(s, 14'195'000, 7'050'000); }; }

// The opcode is the last byte. Frequencies are packed decimal digits in units of 10 Hz, lowest
// pair first: 00 95 41 01 reads 01419500, that is 14195000 Hz. Both limits are included: 99 99 00
// 00 is 99990 Hz and refused, 00 00 01 00 is 100000 Hz and taken. Flags change by single bits: PTT
// turns 0x08 into 0x88 and sets 0x10 in the fourth byte, split turns 0x08 into 0x09.
const CommandCase kCases[] = {
    {"status update", {0x00, 0x00, 0x00, 0x03, 0x10}, concat(kRecordA, kRecordB), {}},
    {"operating data", {0x00, 0x00, 0x00, 0x02, 0x10}, kRecordA, {}},
    {"other status update ignored", {0x00, 0x00, 0x00, 0x04, 0x10}, {}, {}},
    {"main S-meter, reading first", {0x00, 0x00, 0x00, 0x00, 0xF7}, {0x60, 0x60, 0x60, 0x60, 0xF7}, {}},
    {"CW pitch", {0xF1, 0x00, 0x00, 0x00, 0xF7}, {0x80, 0x80, 0x80, 0x80, 0xF7}, {}},
    {"VCC", {0x84, 0x00, 0x00, 0x00, 0xF7}, {0xC0, 0xC0, 0xC0, 0xC0, 0xF7}, {}},
    {"meter code the radio lacks", {0x82, 0x00, 0x00, 0x00, 0xF7}, {0x00, 0x00, 0x00, 0x00, 0xF7}, {}},
    {"status flags", {0x00, 0x00, 0x00, 0x01, 0xFA}, {0x08, 0x20, 0x10, 0x00, 0x00, 0x00}, {}},
    {"flags with radio ID", {0x00, 0x00, 0x00, 0x00, 0xFA}, {0x08, 0x20, 0x10, 0x03, 0x93}, {}},
    {"set VFO-A 14195 kHz", {0x00, 0x95, 0x41, 0x01, 0x0A}, {}, vfo_a_hz(14'195'000)},
    {"set VFO-B 7050 kHz", {0x00, 0x50, 0x70, 0x00, 0x8A}, {}, vfo_b_hz(7'050'000)},
    {"set VFO-B 10 Hz steps", {0x12, 0x34, 0x56, 0x00, 0x8A}, {}, vfo_b_hz(5'634'120)},
    {"lowest frequency", {0x00, 0x00, 0x01, 0x00, 0x0A}, {}, vfo_a_hz(100'000)},
    {"highest frequency", {0x00, 0x00, 0x00, 0x03, 0x8A}, {}, vfo_b_hz(30'000'000)},
    {"below 100 kHz refused", {0x99, 0x99, 0x00, 0x00, 0x0A}, {}, unchanged_vfos()},
    {"above 30 MHz refused", {0x01, 0x00, 0x00, 0x03, 0x8A}, {}, unchanged_vfos()},
    {"99999 kHz refused", {0x00, 0x99, 0x99, 0x09, 0x0A}, {}, unchanged_vfos()},
    {"zero refused", {0x00, 0x00, 0x00, 0x00, 0x0A}, {}, unchanged_vfos()},
    {"digit not decimal", {0x00, 0x9A, 0x41, 0x01, 0x0A}, {}, unchanged_vfos()},
    {"CQ/ID message", {0x00, 0x04, 0x01, 0x1B, 0x70}, {},
     [](const RadioState& s) {
       EXPECT_EQ(s.functions, Bytes{4});
       EXPECT_EQ(s.contest_number, 1);
     }},
    {"increment contest number", {0x00, 0x07, 0x01, 0x1B, 0x70}, {},
     [](const RadioState& s) {
       EXPECT_EQ(s.functions, Bytes{7});
       EXPECT_EQ(s.contest_number, 2);
     }},
    {"decrement stops at 1", {0x00, 0x06, 0x01, 0x1B, 0x70}, {}, [](const RadioState& s) { EXPECT_EQ(s.contest_number, 1); }},
    {"function with odd parameters ignored", {0x00, 0x07, 0x02, 0x1B, 0x70}, {},
     [](const RadioState& s) {
       // The third byte is 02 where the accepted calls have 01, so nothing is recorded or counted.
       EXPECT_TRUE(s.functions.empty());
       EXPECT_EQ(s.contest_number, 1);
     }},
    {"pacing", {0x00, 0x00, 0x00, 0x05, 0x0E}, {}, [](const RadioState& s) { EXPECT_EQ(s.pacing_ms, 5); }},
    {"PTT on", {0x00, 0x00, 0x00, 0x01, 0x0F}, {}, flags_are({0x88, 0x20, 0x10, 0x10, 0x00, 0x00})},
    {"PTT with another parameter ignored", {0x00, 0x00, 0x00, 0x02, 0x0F}, {}, {}},
    {"split on", {0x00, 0x00, 0x00, 0x01, 0x01}, {}, flags_are({0x09, 0x20, 0x10, 0x00, 0x00, 0x00})},
    {"mode CW-R", {0x00, 0x00, 0x00, 0x03, 0x0C}, {}, vfo_a_mode(0x02, 0x91)},
    {"mode PKT-FM", {0x00, 0x00, 0x00, 0x0B, 0x0C}, {}, vfo_a_mode(0x06, 0x91)},
    {"mode FM leaves the filters", {0x00, 0x00, 0x00, 0x06, 0x0C}, {}, vfo_a_mode(0x04, 0x11)},
    {"mode code the radio lacks ignored", {0x00, 0x00, 0x00, 0x07, 0x0C}, {}, {}},
    {"unknown opcode", {0x00, 0x00, 0x00, 0x03, 0x11}, {}, {}},
};

// gtest finds this through the namespace of its argument; without it a failing case would be
// printed as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class CommandTable : public ModelFixture, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandTable, AnswersAndChangesStateAsTheRadioWould) {
  const CommandCase& c = GetParam();
  // A copy, since the model's own state changes while it takes the bytes.
  const RadioState before = model.state();
  for (uint8_t b : c.in) model.on_byte(b, 0);
  EXPECT_EQ(take(0), c.out);
  if (c.check_after) {
    c.check_after(model.state());
  } else {
    EXPECT_EQ(model.state().vfo_a, before.vfo_a);
    EXPECT_EQ(model.state().vfo_b, before.vfo_b);
    EXPECT_EQ(model.state().flags, before.flags);
    EXPECT_EQ(model.state().pacing_ms, before.pacing_ms);
    EXPECT_TRUE(model.state().functions.empty());
  }
  // The next command is framed afresh: no byte of this one is left over.
  send({0x00, 0x00, 0x00, 0x01, 0xFA});
  // The six flag bytes come back when framing started at this command; one leftover byte would
  // move the opcode out of last place.
  EXPECT_EQ(take(1'000'000), Bytes(model.state().flags.begin(), model.state().flags.end()));
}

// gtest wants letters, digits and underscores in these names, so the readable text goes through
// test_name; two cases must not end up with the same one.
INSTANTIATE_TEST_SUITE_P(RadioCommands, CommandTable, ::testing::ValuesIn(kCases), [](const auto& p) { return test_name(p.param.name); });

TEST_F(RadioModel, ANewFrequencyShowsInTheNextStatusUpdate) {
  send({0x00, 0x95, 0x41, 0x01, 0x8A});  // VFO B to 14195 kHz
  const Bytes reply = exchange({0x00, 0x00, 0x00, 0x03, 0x10});
  ASSERT_EQ(reply.size(), 32u);
  // Record B starts at byte 16 of the reply, so its frequency is at 17 to 20.
  EXPECT_EQ(Bytes(reply.begin() + 17, reply.begin() + 21), (Bytes{0x01, 0x5A, 0x8E, 0xC0}));
}

TEST_F(RadioModel, WhatAClientKeyedSplitAndSetShowsInTheRepliesAndGoesBack) {
  send({0x00, 0x00, 0x00, 0x01, 0x0F});
  send({0x00, 0x00, 0x00, 0x01, 0x01});
  send({0x00, 0x00, 0x00, 0x09, 0x0C});  // RTTY-U
  // 0x89 is the resting 0x08 with the PTT bit 0x80 and the split bit 0x01.
  EXPECT_EQ(exchange({0x00, 0x00, 0x00, 0x01, 0xFA}), (Bytes{0x89, 0x20, 0x10, 0x10, 0x00, 0x00}));
  Bytes status = exchange({0x00, 0x00, 0x00, 0x03, 0x10});
  ASSERT_EQ(status.size(), 32u);
  EXPECT_EQ(Bytes(status.begin() + 7, status.begin() + 9), (Bytes{0x05, 0x91}));

  send({0x00, 0x00, 0x00, 0x00, 0x0F});
  send({0x00, 0x00, 0x00, 0x00, 0x01});
  send({0x00, 0x00, 0x00, 0x08, 0x0C});  // RTTY-L
  EXPECT_EQ(exchange({0x00, 0x00, 0x00, 0x01, 0xFA}), (Bytes{0x08, 0x20, 0x10, 0x00, 0x00, 0x00}));
  status = exchange({0x00, 0x00, 0x00, 0x03, 0x10});
  ASSERT_EQ(status.size(), 32u);
  // The mode byte is 0x05 for both RTTY settings; bit 7 of the filter byte tells them apart, 0x91
  // before and 0x11 now.
  EXPECT_EQ(Bytes(status.begin() + 7, status.begin() + 9), (Bytes{0x05, 0x11}));
  EXPECT_EQ(radio::describe(radio::parse_command({0x00, 0x00, 0x00, 0x01, 0x0F})), "PTT on (transmit)");
  EXPECT_EQ(radio::describe(radio::parse_command({0x00, 0x00, 0x00, 0x0A, 0x0C})), "set mode PKT-L");
}

TEST_F(RadioModel, BytesAreFramedByCountSoALostByteShiftsTheFraming) {
  // The 00 of the first command was lost: its rest and the next command's head make a command
  // of their own, and the tail waits for more.
  EXPECT_TRUE(exchange({0x00, 0x00, 0x01, 0xFA, 0x00, 0x00, 0x00, 0x03, 0x10}).empty());
  EXPECT_EQ(model.state().vfo_a.frequency_hz(), 14'195'000);
  // 00 00 03 10 and one more byte: again no command the radio knows.
  EXPECT_TRUE(exchange({0x00, 0x00}).empty());
}

TEST_F(RadioModel, APartialCommandIsDroppedAfterAPauseOfASecond) {
  send({0x00, 0x00, 0x00}, 0);
  // Half a second is not a pause: the bytes join the pending ones.
  send({0x00, 0x00}, 500'000);  // 00 00 00 00 00: unknown, no answer
  // From here to the command at 1600000 is exactly one second, so the limit itself already counts
  // as a pause.
  send({0x00, 0x00}, 600'000);
  EXPECT_TRUE(take(600'000).empty());
  // A second later the two pending bytes are gone and the command stands on its own.
  EXPECT_EQ(exchange({0x00, 0x00, 0x00, 0x01, 0xFA}, 1'600'000).size(), 6u);
  ASSERT_FALSE(log.empty());
  const bool noted = std::any_of(log.begin(), log.end(), [](const radio::LogEvent& e) {
    return e.kind == radio::LogEvent::Kind::Note && e.bytes == Bytes{0x00, 0x00} && e.meaning.find("partial") != std::string::npos;
  });
  EXPECT_TRUE(noted);
}

TEST_F(RadioModel, TheMainSMeterLivesButStaysNearItsValue) {
  model.state().s_meter_jitter = 4;
  std::vector<int> readings;
  for (int i = 0; i < 40; ++i) {
    const Bytes r = exchange({0x00, 0x00, 0x00, 0x00, 0xF7});
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[1], r[0]);
    EXPECT_EQ(r[4], 0xF7);
    // 0x60 is 96, so readings from 92 to 100 pass.
    EXPECT_NEAR(r[0], 0x60, 4);
    readings.push_back(r[0]);
  }
  EXPECT_GT(std::count_if(readings.begin(), readings.end(), [&](int v) { return v != readings[0]; }), 0);

  // The same seed gives the same readings.
  radio::Ft1000mpModel twin{7};
  // Instant timing makes the replies available at time 0, where they are taken below.
  twin.set_timing(radio::Timing::instant());
  for (int expected : readings) {
    for (uint8_t b : std::initializer_list<uint8_t>{0x00, 0x00, 0x00, 0x00, 0xF7}) twin.on_byte(b, 0);
    EXPECT_EQ(*twin.take_output(0), expected);
    // Takes out the other four bytes of the reply, so the next pass starts at a new reading.
    while (twin.take_output(0)) {
    }
  }
}

TEST_F(RadioModel, LogsEveryCommandAndReplyWithItsMeaning) {
  exchange({0x00, 0x95, 0x41, 0x01, 0x0A}, 1'500'000);
  exchange({0xF1, 0x00, 0x00, 0x00, 0xF7}, 2'000'000);
  // The set command has no reply and logs one line; the meter command logs one for each direction.
  // Times are shown in seconds from the start passed in: 1500000 - 1000000 gives 0.500000.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(radio::format_log_line(log[0], 1'000'000), "0.500000 rx 00 95 41 01 0A | set VFO-A 14195.00 kHz");
  EXPECT_EQ(radio::format_log_line(log[1], 1'000'000), "1.000000 rx F1 00 00 00 F7 | read meter F1 (CW pitch setting)");
  EXPECT_EQ(radio::format_log_line(log[2], 1'000'000), "1.000000 tx 80 80 80 80 F7 | CW pitch setting = 128");
}

}  // namespace
