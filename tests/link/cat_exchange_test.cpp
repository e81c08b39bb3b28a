#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "link_fixture.h"
#include "support/probe.h"

namespace {

using Bytes = std::vector<uint8_t>;
using mp::link::ByteString;
using mp::link::CatExchange;

constexpr uint64_t kCharUs = LinkRig::kCharUs;
const ByteString kStatusUpdate{0x00, 0x00, 0x00, 0x03, 0x10};
const ByteString kReadFlags{0x00, 0x00, 0x00, 0x01, 0xFA};
ByteString ReadMeter(uint8_t code) {
  return {code, 0x00, 0x00, 0x00, 0xF7};
}

// A reply fails when no byte of it has come for the margin and a character time; its first
// byte takes one more character time on the line.
constexpr uint64_t kByteGapUs = CatExchange::kReplyMarginUs + kCharUs;
constexpr uint64_t kFirstByteUs = kCharUs + kByteGapUs;
// A reply at the line rate is confirmed once no byte has followed its last for a character
// time and the margin.
constexpr uint64_t kConfirmUs = kCharUs + CatExchange::kConfirmMarginUs;
// A reply of n bytes is looked for once, when its last byte is due after the command's end.
constexpr uint64_t DueUs(int n) { return static_cast<uint64_t>(n) * kCharUs + CatExchange::kPredictMarginUs; }

Bytes MeterReply(uint8_t value) { return {value, value, value, value, 0xF7}; }

struct CatExchangeTest : LinkFixture {
  // Sends a command and waits until its last byte has left: the moment replies count from.
  uint64_t Sent(const ByteString& command) {
    cat.SendCatCommand(command);
    driver.WaitTransmitterEmpty();
    return clock.now_us();
  }
};

TEST_F(CatExchangeTest, ReplyInPiecesWithPausesComesWholeAndInOrderHoweverSlowTheRadio) {
  OpenCom1();
  notices.post("no reply from radio");
  const uint64_t t0 = Sent(ReadMeter(0x01));
  // Each pause is under the margin; the whole takes longer than any one budget would give.
  com1().arrive_at(t0 + 3'000, Bytes{0x42, 0x42});
  com1().arrive_at(t0 + 380'000, Bytes{0x42});
  com1().arrive_at(t0 + 760'000, Bytes{0x42, 0xF7});
  EXPECT_EQ(ToBytes(cat.ReceiveCatReply(5)), MeterReply(0x42));
  // At the last byte and one of the reply's own byte intervals (from the first look, when it
  // was due) of quiet, not at a limit.
  EXPECT_EQ(clock.now_us(), t0 + 760'000 + (760'000 - DueUs(5)) / 4 + CatExchange::kConfirmMarginUs);
  EXPECT_EQ(notices.current(), "");
  EXPECT_TRUE(cat.InStep());
}

TEST_F(CatExchangeTest, CountBelowOneReturnsEmptyAtOnce) {
  OpenCom1();
  Deliver({0x09});
  machine.bus().set_recording(true);
  const uint64_t t0 = clock.now_us();
  for (int16_t n : {int16_t{0}, int16_t{-1}, int16_t{INT16_MIN}}) {
    EXPECT_EQ(cat.ReceiveCatReply(n).length(), 0) << n;
  }
  EXPECT_EQ(clock.now_us(), t0);
  EXPECT_TRUE(machine.bus().accesses().empty());
  EXPECT_TRUE(driver.SerialDataReady());  // the ring is left alone
}

TEST_F(CatExchangeTest, EmptyCommandSendsNothing) {
  OpenCom1();
  machine.bus().set_recording(true);
  cat.SendCatCommand({});
  EXPECT_TRUE(machine.bus().accesses().empty());
  EXPECT_TRUE(com1().sent.empty());
}

struct Arrival {
  uint64_t after_us;  // from the call of ReceiveCatReply
  Bytes bytes;
};

std::vector<Arrival> NoiseAfter(uint64_t start_us) {
  std::vector<Arrival> noise;
  for (uint64_t t = start_us; t < start_us + 3'000'000; t += 10'000) noise.push_back({t, {0x99}});
  return noise;
}

TEST_F(CatExchangeTest, ReplyThatStopsOrCannotBeTheRadiosComesBackShortAndTheLateTailIsDropped) {
  const std::string kNoReply = "no reply from radio", kGarbled = "garbled reply from radio";
  struct Case {
    const char* name;
    std::string notice_before;
    ByteString command;
    int16_t n;
    std::vector<Arrival> arrivals;  // after the command's last byte has left
    int length;
    uint64_t returns_after_us;
    std::string notice_after;
  };
  const uint64_t kQuiet = CatExchange::kQuietUs;
  const Case cases[] = {
      {"silent radio", "", ReadMeter(1), 5, {}, 0, kFirstByteUs + kQuiet, kNoReply},
      {"three bytes of five", "", ReadMeter(1), 5, {{10'000, {1, 1, 1}}}, 3, DueUs(5) + kByteGapUs + kQuiet,
       kNoReply},
      {"the line's own notice stays", "COM1: device lost", kStatusUpdate, 32, {}, 0, kFirstByteUs + kQuiet,
       "COM1: device lost"},
      {"late tail trickles in",
       "",
       ReadMeter(1),
       5,
       {{10'000, {1, 1, 1}}, {10'000 + kByteGapUs + 20'000, {1}}, {10'000 + kByteGapUs + 60'000, {0xF7}}},
       3,
       10'000 + kByteGapUs + 60'000 + kQuiet,
       kNoReply},
      {"line never quiet", "", ReadMeter(1), 5, NoiseAfter(kFirstByteUs + 5'000), 0,
       kFirstByteUs + CatExchange::kQuietLimitUs, kNoReply},
      {"whole reply at the limit", kNoReply, ReadMeter(1), 5, {{kFirstByteUs, MeterReply(7)}}, 5,
       kFirstByteUs + kConfirmUs, ""},
      {"a meter reading that is not four equal bytes", "", ReadMeter(1), 5, {{5'000, {7, 7, 8, 7, 0xF7}}}, 0,
       DueUs(5) + kQuiet, kGarbled},
      {"a meter reply shifted by a stray F7", "", ReadMeter(1), 5, {{5'000, {0xF7, 7, 7, 7, 7, 0xF7}}}, 0,
       DueUs(5) + kQuiet, kGarbled},
      {"a VFO record the radio cannot hold", "", kStatusUpdate, 32, {{5'000, Bytes(32, 0x00)}}, 0,
       DueUs(32) + kConfirmUs + kQuiet, kGarbled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.OpenCom1();
    rig.notices.post(c.notice_before);
    rig.cat.SendCatCommand(c.command);
    rig.driver.WaitTransmitterEmpty();
    const uint64_t t0 = rig.clock.now_us();
    for (const Arrival& a : c.arrivals) rig.com1().arrive_at(t0 + a.after_us, a.bytes);

    const ByteString reply = rig.cat.ReceiveCatReply(c.n);
    EXPECT_EQ(reply.length(), c.length);
    EXPECT_EQ(rig.clock.now_us() - t0, c.returns_after_us);
    EXPECT_EQ(rig.notices.current(), c.notice_after);
    EXPECT_EQ(rig.cat.InStep(), c.length == c.n);
    if (c.length < c.n) {
      EXPECT_FALSE(rig.driver.SerialDataReady());
    }
  }
}

TEST_F(CatExchangeTest, BytesBeforeTheCommandHadLeftGarbleTheReply) {
  OpenCom1();
  cat.SendCatCommand(ReadMeter(1));
  // The last byte is still on its way out when a whole well-formed reading arrives.
  Deliver(MeterReply(9));
  const uint64_t t0 = clock.now_us();
  com1().arrive_at(t0 + 10'000, MeterReply(9));
  EXPECT_EQ(cat.ReceiveCatReply(5).length(), 0);
  EXPECT_EQ(notices.current(), "garbled reply from radio");
}

TEST_F(CatExchangeTest, AReplyIsTakenOnceTheLineStayedQuietBehindItOrAtOnceWhenItRepeatsTheLastGoodOne) {
  OpenCom1();
  // A first reply waits for the quiet that a shifted one would have broken.
  uint64_t t0 = Sent(kReadFlags);
  com1().arrive_at(t0 + 5'000, Bytes{1, 2, 3, 4, 5, 6});
  EXPECT_EQ(cat.ReceiveCatReply(6).length(), 6);
  EXPECT_EQ(clock.now_us(), t0 + DueUs(6) + kConfirmUs);

  // The same bytes again: nothing a shift could change, taken at the first look.
  t0 = Sent(kReadFlags);
  com1().arrive_at(t0 + 5'000, Bytes{1, 2, 3, 4, 5, 6});
  EXPECT_EQ(cat.ReceiveCatReply(6).length(), 6);
  EXPECT_EQ(clock.now_us(), t0 + DueUs(6));

  // Different bytes, with a stray at their head: the real last byte follows, and it is garbled.
  t0 = Sent(kReadFlags);
  com1().arrive_at(t0 + 5'000, Bytes{0xEE, 1, 2, 3, 4, 7});
  com1().arrive_at(t0 + 5'000 + kCharUs, Bytes{6});
  EXPECT_EQ(cat.ReceiveCatReply(6).length(), 0);
  EXPECT_EQ(notices.current(), "garbled reply from radio");
}

TEST_F(CatExchangeTest, ClosedLinkWaitsOutTheLimitWithoutTouchingTheBus) {
  driver.SerialInit();
  machine.bus().set_recording(true);
  EXPECT_EQ(cat.ReceiveCatReply(5).length(), 0);
  EXPECT_EQ(clock.now_us(), CatExchange::kReplyMarginUs);  // no line setting yet: the margin alone
  EXPECT_EQ(notices.current(), "no reply from radio");

  driver.SerialOpen(0, 6, 4, 3, 1);
  driver.SerialClose();
  machine.bus().clear_accesses();
  const uint64_t t0 = clock.now_us();
  EXPECT_EQ(cat.ReceiveCatReply(5).length(), 0);
  EXPECT_EQ(clock.now_us(), t0 + 2 * kCharUs + CatExchange::kReplyMarginUs);
  EXPECT_TRUE(machine.bus().accesses().empty());
}

// A pass of the console's polling: status update, three meters, status flags, twice over.
struct Exchange {
  ByteString command;
  int16_t n;
};
const std::vector<Exchange> kPass = {
    {kStatusUpdate, 32}, {ReadMeter(1), 5}, {ReadMeter(2), 5}, {ReadMeter(3), 5}, {kReadFlags, 6},
    {kStatusUpdate, 32}, {ReadMeter(4), 5}, {ReadMeter(5), 5}, {ReadMeter(6), 5}, {kReadFlags, 6},
};

// What the radio answers each command with, in the forms it has: each meter a reading of its
// own, two VFO records the radio can hold, six flag bytes.
Bytes ReplyFor(const Bytes& command, int n) {
  if (command[4] == 0xF7) return MeterReply(static_cast<uint8_t>(command[0] * 7 + 3));
  Bytes reply;
  for (int i = 0; i < n; ++i) reply.push_back(static_cast<uint8_t>(command[0] * 61 + i * 29 + 3));
  if (command[4] == 0x10) {
    for (int record = 0; record < n / 16; ++record) {
      const Bytes frequency = {0x00, 0xAC, 0x1E, static_cast<uint8_t>(0x80 + record)};  // 7.05 MHz
      std::copy(frequency.begin(), frequency.end(), reply.begin() + 16 * record + 1);
      reply[static_cast<size_t>(16 * record + 7)] = static_cast<uint8_t>(record + 1);  // USB, CW
    }
  }
  return reply;
}

int ReplyLength(const Bytes& command) {
  return command[4] == 0x10 ? 32 : command[4] == 0xF7 ? 5 : 6;
}

TEST_F(CatExchangeTest, ReplyAtTheLineRateIsTakenInAtItsLastByteWithoutAWaitForEachByte) {
  OpenCom1();
  const uint64_t t0 = Sent(kStatusUpdate);
  const Bytes records = ReplyFor(LinkRig::ToBytes(kStatusUpdate), 32);
  for (size_t i = 0; i < records.size(); ++i) com1().arrive_at(t0 + (i + 1) * kCharUs, records[i]);
  const int polls = com1().polls;
  EXPECT_EQ(ToBytes(cat.ReceiveCatReply(32)), records);
  EXPECT_EQ(clock.now_us(), t0 + DueUs(32) + kConfirmUs) << "not when its last byte was due and its confirmation";
  // One doze to when the last byte is due, then one wait for the quiet behind it: a few
  // looks, not two a byte.
  EXPECT_LE(com1().polls - polls, 8);
}

struct Tally {
  int short_or_garbled = 0;
  int whole_but_wrong = 0;
};

// The radio answers every read with its reply, plus `extra` bytes; counts the replies that came
// back short and those that came back whole but not as the radio sent them.
Tally Pass(LinkRig& rig, int extra) {
  rig.com1().answer = [extra](const Bytes& command) {
    Bytes reply = ReplyFor(command, ReplyLength(command));
    for (int i = 0; i < extra; ++i) reply.push_back(0x5A);
    return reply;
  };
  Tally t;
  for (const Exchange& e : kPass) {
    rig.cat.SendCatCommand(e.command);
    const ByteString reply = rig.cat.ReceiveCatReply(e.n);
    if (reply.length() < e.n) {
      ++t.short_or_garbled;
    } else if (LinkRig::ToBytes(reply) != ReplyFor(LinkRig::ToBytes(e.command), e.n)) {
      ++t.whole_but_wrong;
    }
  }
  return t;
}

TEST_F(CatExchangeTest, StrayByteDisturbsAtMostTheReplyItLandsIn) {
  LinkRig quiet;
  quiet.OpenCom1();
  const uint64_t start = quiet.clock.now_us();
  const Tally clean = Pass(quiet, 0);
  ASSERT_EQ(clean.short_or_garbled + clean.whole_but_wrong, 0);
  const uint64_t end = quiet.clock.now_us();

  int landed = 0;
  // An odd step, so that the stray falls at every phase of the character times.
  for (uint64_t at = start; at < end; at += 613) {
    LinkRig rig;
    rig.OpenCom1();
    rig.com1().arrive_at(at, uint8_t{0xEE});
    const Tally t = Pass(rig, 0);
    EXPECT_LE(t.short_or_garbled + t.whole_but_wrong, 1) << "stray at " << at << " us";
    landed += t.short_or_garbled;
  }
  EXPECT_GT(landed, 0);  // some strays did land inside a reply
}

TEST_F(CatExchangeTest, RadioThatSendsMoreThanItShouldNeverHandsOverAWrongReply) {
  OpenCom1();
  const Tally t = Pass(*this, 2);
  EXPECT_EQ(t.whole_but_wrong, 0);
  // Once the first extra bytes have shown up, the replies whose form cannot show a stray are
  // garbled by the bytes that follow them.
  EXPECT_GT(t.short_or_garbled, 0);
}

}  // namespace

namespace {

TEST_F(CatExchangeTest, WhileTheRadioDoesNotAnswerAKeysCommandIsRefusedAtOnceAndNeverSentLater) {
  OpenCom1();
  const ByteString set_vfo_a{0x00, 0x50, 0x07, 0x07, 0x0A};
  cat.SendCatCommand(ReadMeter(1));
  EXPECT_EQ(cat.ReceiveCatReply(5).length(), 0);  // silent: out of step

  const uint64_t t0 = clock.now_us();
  cat.SendCatCommand(set_vfo_a);  // the probe before it goes unanswered
  EXPECT_LT(clock.now_us() - t0, CatExchange::kNoticeHoldUs);
  EXPECT_EQ(notices.current(), "command not sent: radio out of step");

  // The radio answers again: reads go on, the refused command stays unsent.
  com1().answer = [](const Bytes& c) { return c[4] == 0xF7 ? MeterReply(c[0]) : Bytes{}; };
  // Five probes at most find the radio's framing again.
  for (int i = 0; i < 6 && !cat.InStep(); ++i) {
    cat.SendCatCommand(ReadMeter(2));
    cat.ReceiveCatReply(5);
  }
  EXPECT_TRUE(cat.InStep());
  EXPECT_EQ(std::count(com1().commands.begin(), com1().commands.end(), ToBytes(set_vfo_a)), 0);
}

// The console stopped and continued (SIGSTOP, a suspended laptop): the clock jumps while a
// reply is awaited. The radio answered meanwhile; the overslept time is not counted against it.
TEST_F(CatExchangeTest, AWaitTheHostOversleptDoesNotCountAgainstTheRadio) {
  Probe probe{clock};
  machine.add_source(probe);
  OpenCom1();
  struct Case {
    const char* name;
    bool radio_answers;
    size_t length;
    const char* notice;
  };
  for (const Case& c : {Case{"the radio answered", true, 5, ""}, Case{"a silent radio", false, 0, "no reply from radio"}}) {
    SCOPED_TRACE(c.name);
    notices.clear();
    const uint64_t t0 = Sent(ReadMeter(3));
    probe.at(t0 + 5'000, [this] { clock.advance_us(5'000'000); });
    if (c.radio_answers) com1().arrive_at(t0 + 10'000, MeterReply(3));
    EXPECT_EQ(static_cast<size_t>(cat.ReceiveCatReply(5).length()), c.length);
    EXPECT_EQ(notices.current(), c.notice);
    if (!c.radio_answers) {
      // Still a limit: the margin once the host is back.
      EXPECT_LE(clock.now_us() - t0, 5'005'000 + kByteGapUs + CatExchange::kQuietUs);
    }
  }
}

}  // namespace
