// The line's other user hears what came of every read: its own reads are answered like the
// console's, and every read that got no usable reply is reported as failed.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "link_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using mp::link::ByteString;

const ByteString kStatusUpdate{0x00, 0x00, 0x00, 0x03, 0x10};
const ByteString kReadFlags{0x00, 0x00, 0x00, 0x01, 0xFA};
const ByteString kSetVfoA{0x00, 0x50, 0x07, 0x07, 0x0A};
ByteString ReadMeter(uint8_t code) {
  return {code, 0x00, 0x00, 0x00, 0xF7};
}

// Records what the exchange tells it, and hands out the commands queued.
class RecordingShare final : public mp::link::LineShare {
 public:
  void command_sent(const ByteString& c) override { events.push_back("sent " + c.hex()); }
  void reply_taken(const ByteString& c, const ByteString& r) override {
    events.push_back("taken " + c.hex() + " = " + r.hex());
  }
  void reply_failed(const ByteString& c) override { events.push_back("failed " + c.hex()); }
  std::optional<ByteString> next_command() override {
    if (queued.empty()) return std::nullopt;
    const ByteString c = queued.front();
    queued.pop_front();
    return c;
  }
  bool command_waiting() const override { return !queued.empty(); }

  std::deque<ByteString> queued;
  std::vector<std::string> events;
};

// The radio as the script plays it: a meter read answers its code four times and F7, the
// flags six bytes, the status update two VFO records at 7.05 MHz.
Bytes Radio(const Bytes& c) {
  if (c[4] == 0xF7) return {c[0], c[0], c[0], c[0], 0xF7};
  if (c[4] == 0xFA) return {1, 2, 3, 4, 5, 6};
  if (c[4] == 0x10) {
    Bytes r(32, 0);
    for (size_t first : {size_t{0}, size_t{16}}) {
      r[first + 1] = 0x00, r[first + 2] = 0xAC, r[first + 3] = 0x1E, r[first + 4] = 0x80;
      r[first + 7] = 0x01;
    }
    return r;
  }
  return {};
}

struct SharedReadsTest : LinkFixture {
  RecordingShare share;
  SharedReadsTest() {
    OpenCom1();
    cat.set_share(&share);
    com1().answer = Radio;
  }
  ByteString Read(const ByteString& command, int16_t n) {
    cat.SendCatCommand(command);
    return cat.ReceiveCatReply(n);
  }
};

TEST_F(SharedReadsTest, SharedReadsGoOutFirstAndTheirRepliesAreHandedBackWhole) {
  share.queued = {ReadMeter(0x05), kSetVfoA, kStatusUpdate, kReadFlags};
  EXPECT_EQ(Read(ReadMeter(0x01), 5).hex(), "01 01 01 01 F7");
  const std::vector<std::string> expected = {
      "taken 05 00 00 00 F7 = 05 05 05 05 F7",
      "taken 00 00 00 03 10 = 00 00 AC 1E 80 00 00 01 00 00 00 00 00 00 00 00 00 00 AC 1E 80 00 00 01 00 00 "
      "00 "
      "00 00 00 00 00",
      "taken 00 00 00 01 FA = 01 02 03 04 05 06",
      "sent 01 00 00 00 F7",
      "taken 01 00 00 00 F7 = 01 01 01 01 F7",
  };
  EXPECT_EQ(share.events, expected);
  // Each command went out whole, each read after the reply before it had come.
  ASSERT_EQ(com1().commands.size(), 5u);
  EXPECT_EQ(com1().commands[1], ToBytes(kSetVfoA));
  EXPECT_EQ(notices.current(), "");
}

TEST_F(SharedReadsTest, ASharedReadThatFailsPutsTheRadioOutOfStepAndWhatWaitsStaysQueued) {
  com1().answer = [](const Bytes& c) { return c[4] == 0xFA ? Bytes{1, 2, 3} : Radio(c); };
  share.queued = {kReadFlags, ReadMeter(0x05)};
  // The probe meets a radio in step again: the console's read goes out after it.
  EXPECT_EQ(Read(ReadMeter(0x01), 5).hex(), "01 01 01 01 F7");
  ASSERT_GE(share.events.size(), 1u);
  EXPECT_EQ(share.events[0], "failed 00 00 00 01 FA");
  EXPECT_EQ(notices.current(), "no reply from radio");
  // The meter read that waited behind the failed one was not sent before the radio was in step.
  ASSERT_GE(com1().commands.size(), 3u);
  EXPECT_EQ(com1().commands[0], ToBytes(kReadFlags));
  EXPECT_EQ(com1().commands[1], (Bytes{0x00, 0x00, 0x00, 0x00, 0xF7}));  // the probe
}

// With the console not polling (scanning off), only a shared command can put the radio back in
// step: at the waiting points it probes, at most once a second, then goes out.
TEST_F(SharedReadsTest, WhileTheConsoleDoesNotPollAWaitingSharedCommandProbesTheRadioBackInStep) {
  com1().answer = [](const Bytes&) { return Bytes{}; };
  cat.SendCatCommand(kReadFlags);
  EXPECT_EQ(cat.ReceiveCatReply(6).length(), 0);  // the radio went silent: out of step
  ASSERT_FALSE(cat.InStep());

  cat.SendShared();  // nothing waits: no probe
  EXPECT_EQ(com1().commands.size(), 1u);

  share.queued = {ReadMeter(0x05)};
  cat.SendShared();  // the radio is still silent: one probe, the read waits
  ASSERT_EQ(com1().commands.size(), 2u);
  EXPECT_EQ(com1().commands[1], (Bytes{0x00, 0x00, 0x00, 0x00, 0xF7}));
  cat.SendShared();  // within the second: no further probe
  EXPECT_EQ(com1().commands.size(), 2u);

  // The radio is back; each probe goes one byte further along its framing until one meets it.
  com1().answer = Radio;
  for (int probe = 0; probe < 6 && !cat.InStep(); ++probe) {
    clock.advance_us(mp::link::CatExchange::kSharedProbeEveryUs);
    cat.SendShared();
  }
  EXPECT_TRUE(cat.InStep());
  EXPECT_TRUE(share.queued.empty());
  ASSERT_FALSE(share.events.empty());
  EXPECT_EQ(share.events.back(), "taken 05 00 00 00 F7 = 05 05 05 05 F7");
}

// Every read of the console's own that yields nothing usable is reported, whatever the cause.
TEST_F(SharedReadsTest, EveryFailedReadOfTheConsolesOwnIsReported) {
  struct Case {
    const char* name;
    std::function<Bytes(const Bytes&)> radio;
    ByteString command;
    int16_t n;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"short",
       [](const Bytes&) {
         return Bytes{7, 7};
       },
       ReadMeter(0x01),
       5,
       {"sent 01 00 00 00 F7", "failed 01 00 00 00 F7"}},
      {"garbled",
       [](const Bytes&) {
         return Bytes{7, 7, 8, 7, 0xF7};
       },
       ReadMeter(0x01),
       5,
       {"sent 01 00 00 00 F7", "failed 01 00 00 00 F7"}},
      // Out of step and the probe unanswered: the second read is not sent at all.
      {"silent, then not sent",
       [](const Bytes&) { return Bytes{}; },
       kReadFlags,
       6,
       {"sent 00 00 00 01 FA", "failed 00 00 00 01 FA", "failed 00 00 00 01 FA"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    RecordingShare heard;
    rig.OpenCom1();
    rig.cat.set_share(&heard);
    rig.com1().answer = c.radio;
    for (size_t i = 0; i + 1 < c.events.size(); ++i) {
      rig.cat.SendCatCommand(c.command);
      EXPECT_LT(rig.cat.ReceiveCatReply(c.n).length(), c.n);
    }
    EXPECT_EQ(heard.events, c.events);
  }

  // No device behind the port.
  LinkRig rig;
  RecordingShare closed;
  rig.driver.SerialInit();
  rig.cat.set_share(&closed);
  rig.cat.SendCatCommand(kReadFlags);
  EXPECT_EQ(rig.cat.ReceiveCatReply(6).length(), 0);
  EXPECT_EQ(closed.events, (std::vector<std::string>{"sent 00 00 00 01 FA", "failed 00 00 00 01 FA"}));
}

}  // namespace
