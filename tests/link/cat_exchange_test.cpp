#include <gtest/gtest.h>

#include <string>

#include "link_fixture.h"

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

// The wait a reply of n bytes gets: its characters, the command's last byte, the margin.
uint64_t Limit(int n) {
  return (static_cast<uint64_t>(n) + 1) * kCharUs + CatExchange::kReplyMarginUs;
}

struct CatExchangeTest : LinkFixture {};

TEST_F(CatExchangeTest, ReplyInPiecesWithPausesComesWholeAndInOrder) {
  OpenCom1();
  notices.post("no reply from radio");
  cat.SendCatCommand(ReadMeter(0x01));
  const uint64_t t0 = clock.now_us();
  com1().arrive_at(t0 + 3'000, Bytes{0x11, 0x22});
  com1().arrive_at(t0 + 120'000, Bytes{0x33});
  com1().arrive_at(t0 + 300'000, Bytes{0x44, 0x55});
  EXPECT_EQ(ToBytes(cat.ReceiveCatReply(5)), (Bytes{0x11, 0x22, 0x33, 0x44, 0x55}));
  EXPECT_EQ(clock.now_us(), t0 + 300'000);  // at the last byte, not at the limit
  EXPECT_EQ(notices.current(), "");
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

TEST_F(CatExchangeTest, TimeLimitReturnsWhatCameAndDiscardsTheLateTail) {
  const std::string kNoReply = "no reply from radio";
  struct Case {
    const char* name;
    std::string notice_before;
    int16_t n;
    std::vector<Arrival> arrivals;
    int length;
    uint64_t returns_after_us;
    std::string notice_after;
  };
  const Case cases[] = {
      {"silent radio", "", 5, {}, 0, Limit(5) + CatExchange::kQuietUs, kNoReply},
      {"three bytes of five", "", 5, {{10'000, {1, 2, 3}}}, 3, Limit(5) + CatExchange::kQuietUs, kNoReply},
      {"the line's own notice stays",
       "COM1: device lost",
       32,
       {},
       0,
       Limit(32) + CatExchange::kQuietUs,
       "COM1: device lost"},
      {"late tail trickles in",
       "",
       5,
       {{10'000, {1, 2, 3}}, {Limit(5) + 20'000, {4}}, {Limit(5) + 60'000, {5}}},
       3,
       Limit(5) + 60'000 + CatExchange::kQuietUs,
       kNoReply},
      {"line never quiet", "", 5, NoiseAfter(Limit(5) + 5'000), 0, Limit(5) + CatExchange::kQuietLimitUs,
       kNoReply},
      {"whole reply at the limit", kNoReply, 5, {{Limit(5), {1, 2, 3, 4, 5}}}, 5, Limit(5), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LinkRig rig;
    rig.OpenCom1();
    rig.notices.post(c.notice_before);
    rig.cat.SendCatCommand(ReadMeter(0x01));
    const uint64_t t0 = rig.clock.now_us();
    for (const Arrival& a : c.arrivals) rig.com1().arrive_at(t0 + a.after_us, a.bytes);

    const ByteString reply = rig.cat.ReceiveCatReply(c.n);
    EXPECT_EQ(reply.length(), c.length);
    EXPECT_EQ(rig.clock.now_us() - t0, c.returns_after_us);
    EXPECT_EQ(rig.notices.current(), c.notice_after);
    if (c.length < c.n) {
      EXPECT_FALSE(rig.driver.SerialDataReady());
    }
  }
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
  EXPECT_EQ(clock.now_us(), t0 + Limit(5));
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

Bytes ReplyFor(const Bytes& command, int n) {
  Bytes reply;
  for (int i = 0; i < n; ++i)
    reply.push_back(static_cast<uint8_t>(command[0] * 61 + command[4] * 17 + i * 29 + 3));
  return reply;
}

int ReplyLength(const Bytes& command) {
  return command[4] == 0x10 ? 32 : command[4] == 0xF7 ? 5 : 6;
}

// The radio answers every read with its reply, plus `extra` bytes; returns how many replies
// came back different from what it sent.
int WrongReplies(LinkRig& rig, int extra) {
  rig.com1().answer = [extra](const Bytes& command) {
    return ReplyFor(command, ReplyLength(command) + extra);
  };
  int wrong = 0;
  for (const Exchange& e : kPass) {
    rig.cat.SendCatCommand(e.command);
    wrong += LinkRig::ToBytes(rig.cat.ReceiveCatReply(e.n)) != ReplyFor(LinkRig::ToBytes(e.command), e.n);
  }
  return wrong;
}

TEST_F(CatExchangeTest, StrayByteDisturbsAtMostTheReplyItLandsIn) {
  LinkRig quiet;
  quiet.OpenCom1();
  const uint64_t start = quiet.clock.now_us();
  ASSERT_EQ(WrongReplies(quiet, 0), 0);
  const uint64_t end = quiet.clock.now_us();

  int landed = 0;
  // An odd step, so that the stray falls at every phase of the character times.
  for (uint64_t at = start; at < end; at += 613) {
    LinkRig rig;
    rig.OpenCom1();
    rig.com1().arrive_at(at, uint8_t{0xEE});
    const int wrong = WrongReplies(rig, 0);
    EXPECT_LE(wrong, 1) << "stray at " << at << " us";
    landed += wrong;
  }
  EXPECT_GT(landed, 0);  // some strays did land inside a reply
}

TEST_F(CatExchangeTest, RadioWithTwoExtraBytesEveryTimeLeavesEveryReplyIntact) {
  OpenCom1();
  EXPECT_EQ(WrongReplies(*this, 2), 0);
  EXPECT_EQ(com1().commands.size(), kPass.size());
}

}  // namespace
