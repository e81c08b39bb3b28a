/*
 * Checks when the simulated radio's reply bytes fall due: after the latency, spaced by the line
 * rate and by any pause the radio was told to add. Each test sends commands at given times, then
 * drain() follows the model's announced due times and records each byte with its moment.
 */
#include "model_fixture.h"

namespace {

using RadioTiming = ModelFixture;

using Bytes = std::vector<uint8_t>;
// 11 / 4800 s is 2,291.7 us, rounded up.
constexpr uint64_t kByteUs = 2'292;  // 11 bits at 4800 baud

struct Timed {
  uint8_t byte;
  uint64_t at_us;
};

// Takes every byte exactly when the model says it is due, and checks that none comes earlier.
std::vector<Timed> drain(radio::Ft1000mpModel& model) {
  std::vector<Timed> out;
  // UINT64_MAX means that nothing is queued.
  for (uint64_t due; (due = model.next_output_us()) != UINT64_MAX;) {
    // At 0, due - 1 would wrap round to the largest time and take the byte early.
    if (due > 0) {
      EXPECT_FALSE(model.take_output(due - 1).has_value()) << "byte before its time, due " << due;
    }
    const auto b = model.take_output(due);
    if (!b) {
      ADD_FAILURE() << "nothing at the announced time " << due;
      // The due time would not change, so going on could loop forever.
      break;
    }
    out.push_back({*b, due});
  }
  return out;
}

TEST_F(RadioTiming, RepliesComeAfterTheLatencyPacedAtTheLineRate) {
  model.set_timing({10'000, kByteUs, 1'000'000});
  send({0x00, 0x00, 0x00, 0x03, 0x10}, 100);
  const auto out = drain(model);
  ASSERT_EQ(out.size(), 32u);
  // A byte is due when its last bit has arrived, hence i + 1: the first comes at 100 + 10,000 +
  // 2,292 = 12,392 us.
  for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].at_us, 100 + 10'000 + kByteUs * (i + 1)) << i;
  EXPECT_EQ(out[1].byte, 0x01);
}

TEST_F(RadioTiming, ThePacingCommandAddsItsPauseBetweenReplyBytes) {
  model.set_timing({10'000, kByteUs, 1'000'000});
  send({0x00, 0x00, 0x00, 0x05, 0x0E}, 0);
  EXPECT_EQ(model.next_output_us(), UINT64_MAX);  // no answer to it
  send({0xF1, 0x00, 0x00, 0x00, 0xF7}, 1'000);
  const auto out = drain(model);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].at_us, 1'000 + 10'000 + kByteUs);
  // The 5 in the command is milliseconds: 2,292 + 5,000 = 7,292 us between bytes, with no pause
  // before the first.
  for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i].at_us - out[i - 1].at_us, kByteUs + 5'000);
}

TEST_F(RadioTiming, PacingAppliesEvenWithoutLineRate) {
  send({0x00, 0x00, 0x00, 0x02, 0x0E, 0xF1, 0x00, 0x00, 0x00, 0xF7}, 0);
  const auto out = drain(model);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].at_us, 0u);
  EXPECT_EQ(out[4].at_us, 4 * 2'000u);
}

TEST_F(RadioTiming, ASecondReplyWaitsForTheLine) {
  model.set_timing({10'000, kByteUs, 1'000'000});
  send({0x00, 0x00, 0x00, 0x01, 0xFA, 0x00, 0x00, 0x00, 0x01, 0xFA}, 0);
  const auto out = drain(model);
  ASSERT_EQ(out.size(), 12u);
  // The step from byte 5 to byte 6 crosses from one reply to the next; a latency counted anew
  // there would show as a longer gap.
  for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i].at_us - out[i - 1].at_us, kByteUs);
}

}  // namespace
