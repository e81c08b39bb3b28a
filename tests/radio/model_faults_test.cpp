/*
 * Feeds commands to the simulated radio with faults switched on, and checks which reply bytes come
 * out and when. A table covers faults that shape a reply; separate tests cover late replies,
 * random garbage and a radio that goes away. Time is simulated, in microseconds passed with each
 * call, so nothing here waits. Faults are set before the commands they are to affect, and stay
 * until the next set_faults().
 */
#include <algorithm>

#include "model_fixture.h"

namespace {

using RadioFaults = ModelFixture;

using Bytes = std::vector<uint8_t>;
using radio::Faults;

constexpr std::initializer_list<uint8_t> kReadPitch = {0xF1, 0x00, 0x00, 0x00, 0xF7};
const Bytes kPitch = {0x80, 0x80, 0x80, 0x80, 0xF7};

struct FaultCase {
  const char* name;
  Faults faults;
  // They differ where a fault counts bytes or replies from one read to the next.
  Bytes first, second;  // the replies to two reads of the CW pitch
};

// Starts from default faults, so a row turns on just what its lambda sets.
Faults with(void (*set)(Faults&)) {
  Faults f;
  set(f);
  return f;
}

// kPitch must stay defined above this table, which copies it during static initialization. In the
// drop case the ten bytes of both replies count as one stream: bytes 3, 6 and 9 go, leaving four
// of the first reply and three of the second.
const FaultCase kCases[] = {
    {"mute", with([](Faults& f) { f.mute = true; }), {}, {}},
    {"first 3 bytes", with([](Faults& f) { f.answer_first = 3; }), {0x80, 0x80, 0x80}, {0x80, 0x80, 0x80}},
    {"first 0 bytes", with([](Faults& f) { f.answer_first = 0; }), {}, {}},
    {"every 3rd byte dropped, counted across replies", with([](Faults& f) { f.drop_every = 3; }),
     {0x80, 0x80, 0x80, 0xF7}, {0x80, 0x80, 0xF7}},
    {"stray bytes before", with([](Faults& f) { f.stray_before = {0xAA, 0x55}; }),
     {0xAA, 0x55, 0x80, 0x80, 0x80, 0x80, 0xF7}, {0xAA, 0x55, 0x80, 0x80, 0x80, 0x80, 0xF7}},
    {"stray bytes after", with([](Faults& f) { f.stray_after = {0xEE}; }),
     {0x80, 0x80, 0x80, 0x80, 0xF7, 0xEE}, {0x80, 0x80, 0x80, 0x80, 0xF7, 0xEE}},
    {"every 2nd reply muted", with([](Faults& f) { f.mute = true, f.every = 2; }), kPitch, {}},
    {"every 2nd reply short", with([](Faults& f) { f.answer_first = 1, f.every = 2; }), kPitch, {0x80}},
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultTable : public ModelFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTable, ShapesTheReplies) {
  model.set_faults(GetParam().faults);
  EXPECT_EQ(exchange(kReadPitch), GetParam().first);
  EXPECT_EQ(exchange(kReadPitch), GetParam().second);
  // Commands are still carried out.
  send({0x00, 0x95, 0x41, 0x01, 0x8A});
  // The command carries packed decimal digits, lowest pair first, in 10 Hz units: 01 41 95 00 read
  // backwards is 1,419,500, or 14,195,000 Hz.
  EXPECT_EQ(model.state().vfo_b.frequency_hz(), 14'195'000);
}

// Test names may hold just letters, digits and underscores, and two rows must not map to the same
// one.
INSTANTIATE_TEST_SUITE_P(RadioFaultTable, FaultTable, ::testing::ValuesIn(kCases), [](const auto& p) { return test_name(p.param.name); });

TEST_F(RadioFaults, ALateReplyComesAfterTheExtraDelay) {
  model.set_timing({10'000, 0, 1'000'000});
  Faults f;
  f.late_us = 3'000'000;
  model.set_faults(f);
  send(kReadPitch, 1'000);
  EXPECT_EQ(model.next_output_us(), 1'000 + 10'000 + 3'000'000u);
  EXPECT_TRUE(take(3'010'999).empty());
  EXPECT_EQ(take(3'011'000), kPitch);
}

TEST_F(RadioFaults, GarbageBurstsComeAtRandomMomentsFromTheSeed) {
  Faults f;
  f.garbage_mean_us = 10'000;
  f.garbage_max_bytes = 4;
  auto run = [&f](uint64_t seed) {
    radio::Ft1000mpModel m{seed};
    m.set_timing(radio::Timing::instant());
    m.set_faults(f);
    m.start(0);
    std::vector<std::pair<uint64_t, uint8_t>> out;
    // The inner loop has to empty all that is due at t, or next_output_us() would not move on.
    for (uint64_t t; (t = m.next_output_us()) <= 1'000'000;)
      while (auto b = m.take_output(t)) out.emplace_back(t, *b);
    return out;
  };
  const auto a = run(1);
  // About one burst each 10 ms, of 1 to 4 bytes.
  EXPECT_GT(a.size(), 50u);
  // Some 100 bursts fit in the second, so 100 to 400 bytes are likely; the lower bound leaves room
  // for chance.
  EXPECT_LT(a.size(), 400u);
  EXPECT_EQ(run(1), a);
  EXPECT_NE(run(2), a);

  // No burst falls inside a reply: its 32 bytes leave back to back, among bursts before and after.
  model.set_timing({0, 2'292, 1'000'000});
  // At 2,292 us a byte the reply takes about 73 ms, long enough for several bursts to fall due
  // while it is leaving.
  model.set_faults(f);
  model.start(0);
  Bytes line;
  bool sent = false;
  for (uint64_t t; (t = model.next_output_us()) <= 300'000;) {
    // Waiting for the first output at or after 35 ms lets bursts come before the reply.
    if (!sent && t >= 35'000) {
      send({0x00, 0x00, 0x00, 0x03, 0x10}, t);
      sent = true;
    }
    while (auto b = model.take_output(t)) line.push_back(*b);
  }
  // With the faults cleared, the same request gives the plain reply to search for in the noisy
  // line.
  model.set_faults({});
  send({0x00, 0x00, 0x00, 0x03, 0x10}, 400'000);
  const Bytes reply = take(1'000'000);
  ASSERT_EQ(reply.size(), 32u);
  EXPECT_NE(std::search(line.begin(), line.end(), reply.begin(), reply.end()), line.end());
  // More than 8 garbage bytes beside the 32 of the reply, so the search did not pass on a quiet
  // line.
  EXPECT_GT(line.size(), 40u);
}

TEST_F(RadioFaults, TheRadioGoesAwayAndComesBack) {
  model.set_timing({200'000, 0, 1'000'000});
  Faults f;
  f.away_every_us = 10'000'000;
  f.away_for_us = 2'000'000;
  model.set_faults(f);
  model.start(0);
  EXPECT_TRUE(model.present(9'999'999));
  EXPECT_EQ(model.next_presence_change_us(0), 10'000'000u);
  EXPECT_FALSE(model.present(10'000'000));
  EXPECT_EQ(model.next_presence_change_us(10'500'000), 12'000'000u);
  EXPECT_TRUE(model.present(12'000'000));
  // The period runs from one departure to the next: away from 10 s to 12 s, then again at 20 s,
  // not 22 s.
  EXPECT_EQ(model.next_presence_change_us(12'000'000), 20'000'000u);

  // A reply due after the radio has gone is lost; what it hears while away is ignored.
  send(kReadPitch, 9'900'000);
  // Heard at 9.9 s with 200 ms latency, the reply falls due at 10.1 s, when the radio is away.
  EXPECT_TRUE(take(10'100'000).empty());
  send({0x00, 0x95, 0x41, 0x01, 0x8A}, 11'000'000);
  // Still the frequency VFO B started with.
  EXPECT_EQ(model.state().vfo_b.frequency_hz(), 7'050'000);
  send(kReadPitch, 12'000'000);
  EXPECT_EQ(take(12'200'000), kPitch);
}

TEST(RadioFaultSettings, TheRadioMustBeBackBeforeItGoesAgain) {
  radio::Ft1000mpModel model;
  Faults f;
  // Equal times are the boundary: the radio would return at the very moment it leaves again.
  f.away_every_us = 1'000;
  f.away_for_us = 1'000;
  EXPECT_THROW(model.set_faults(f), std::invalid_argument);
}

}  // namespace
