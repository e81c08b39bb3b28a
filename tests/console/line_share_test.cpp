// Rig-control clients' writes share the radio's line with the console: whatever the console is
// doing, a write queued in the radio view goes out within one of its exchanges, never between a
// read and its reply; with no write the wire is what the console alone puts there.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <tuple>

#include "console/program.h"
#include "panels/flags_panel.h"
#include "panels/meter_panel.h"
#include "panels/vfo_panel.h"
#include "rig.h"

namespace {

using console::HandleKeys;
using rigctl::Vfo;
using Bytes = std::vector<uint8_t>;
constexpr uint64_t kMs = Rig::kMs, kSecond = Rig::kSecond;

// One command on the wire and the bytes that came back before the next one went out.
struct Exchange {
  Bytes command;
  uint64_t sent_us;  // its first byte
  uint64_t end_us;   // its last byte, or its reply's last
  size_t reply_bytes;
};

std::vector<Exchange> Exchanges(const TapLine& wire) {
  std::vector<Exchange> out;
  size_t sent = 0;
  for (const WireByte& b : wire.both) {
    if (b.sent) {
      if (sent++ % 5 == 0) out.push_back({{}, b.at_us, 0, 0});
      out.back().command.push_back(b.byte);
    } else {
      EXPECT_FALSE(out.empty()) << "a byte came before any command";
      EXPECT_EQ(sent % 5, 0u) << "a byte came in the middle of a command";
      if (out.empty()) continue;
      ++out.back().reply_bytes;
    }
    out.back().end_us = b.at_us;
  }
  return out;
}

// What the radio answers to each command the console and the clients send.
size_t ReplyLength(const Bytes& c) {
  if (c.size() != 5) return 0;
  if (c[4] == 0x10) return c[3] == 0x03 ? 32 : c[3] == 0x02 ? 16 : 0;
  if (c[4] == 0xF7) return 5;
  if (c[4] == 0xFA && c[3] == 0x01) return 6;
  return 0;
}

std::string Hex(const Bytes& bytes) {
  mp::link::ByteString s;
  for (uint8_t b : bytes) s.append(b);
  return s.hex();
}

bool AwaitingReply(const Exchange& e) {
  return e.reply_bytes < ReplyLength(e.command);
}

// Runs the action at the first whole millisecond from now on at which the condition holds.
void WhenFirst(Rig& rig, std::function<bool()> condition, std::function<void()> action) {
  auto done = std::make_shared<bool>(false);
  for (uint64_t t = rig.now() + kMs; t < rig.now() + 5 * kSecond; t += kMs) {
    rig.probe.at(t, [=] {
      if (*done || !condition()) return;
      *done = true;
      action();
    });
  }
}

// The console's read of this command is on the wire, its reply not all in.
std::function<bool()> Awaiting(Rig& rig, Bytes command) {
  return [&rig, command] {
    const std::vector<Exchange> e = Exchanges(rig.wire);
    return !e.empty() && e.back().command == command && AwaitingReply(e.back());
  };
}

const Bytes kStatusUpdateBytes{0x00, 0x00, 0x00, 0x03, 0x10};

struct MomentCase {
  const char* name;
  void (*queue)(rigctl::RadioView&, uint64_t now_us);
  Bytes command;
  // Drives the console from a state after one pass; calls `write` at the moment under test.
  void (*drive)(Rig&, const std::function<void()>& write);
  bool mid_read;  // queued while a read of the console's awaits its reply
};

void PrintTo(const MomentCase& c, std::ostream* os) {
  *os << c.name;
}

const MomentCase kMoments[] = {
    {"BetweenPanels",
     [](rigctl::RadioView& v, uint64_t t) { v.write_frequency(Vfo::A, 1'407'400, t); },
     {0x00, 0x74, 0x40, 0x01, 0x0A},
     [](Rig& rig, const std::function<void()>& write) {
       panels::ShowVfoAData(rig.g, rig.s.panels());
       write();
       HandleKeys(rig.g, rig.s);
       panels::ShowVfoBData(rig.g, rig.s.panels());
       HandleKeys(rig.g, rig.s);
       panels::ShowMeters(rig.g, rig.s.panels());
     },
     false},
    {"InsideTheMeterPanel",
     [](rigctl::RadioView& v, uint64_t t) { v.write_ptt(true, t); },
     {0x00, 0x00, 0x00, 0x01, 0x0F},
     [](Rig& rig, const std::function<void()>& write) {
       WhenFirst(rig, Awaiting(rig, {0x80, 0x00, 0x00, 0x00, 0xF7}), write);  // the third row's read
       rig.pass();
     },
     true},
    {"ScanningOff",
     [](rigctl::RadioView& v, uint64_t t) { v.write_split(true, t); },
     {0x00, 0x00, 0x00, 0x01, 0x01},
     [](Rig& rig, const std::function<void()>& write) {
       rig.type("s");
       rig.type("S", rig.now() + 10 * kSecond);
       rig.probe.at(rig.now() + 2 * kSecond, write);
       HandleKeys(rig.g, rig.s);
       rig.pass();
     },
     false},
    {"FrequencyEntryWaitingForDigits",
     [](rigctl::RadioView& v, uint64_t t) { v.write_frequency(Vfo::B, 707'400, t); },
     {0x00, 0x74, 0x70, 0x00, 0x8A},
     [](Rig& rig, const std::function<void()>& write) {
       rig.type("A");
       const uint64_t digits_at = rig.now() + 3 * kSecond;
       for (size_t i = 0; i < 5; ++i) rig.type(std::string(1, "14195"[i]), digits_at + i * kMs);
       rig.probe.at(rig.now() + kSecond, write);
       HandleKeys(rig.g, rig.s);
       rig.pass();
     },
     false},
    {"TheWrongKeyTone",
     [](rigctl::RadioView& v, uint64_t t) { v.write_mode(*rigctl::find_mode("CW"), t); },
     {0x00, 0x00, 0x00, 0x03, 0x0C},
     [](Rig& rig, const std::function<void()>& write) {
       rig.type("c");
       rig.probe.at(rig.now() + kSecond, write);
       HandleKeys(rig.g, rig.s);
       rig.pass();
     },
     false},
};

class ConsoleShare : public ::testing::TestWithParam<MomentCase> {};

TEST_P(ConsoleShare, AWriteGoesOutWithinOneExchangeAndNeverBeforeAReply) {
  const MomentCase& c = GetParam();
  Rig rig;
  rig.start();
  rig.pass();
  uint64_t queued_us = 0;
  std::optional<Exchange> at_queue;  // the last exchange begun when the write was queued
  c.drive(rig, [&] {
    queued_us = rig.now();
    const std::vector<Exchange> e = Exchanges(rig.wire);
    if (!e.empty()) at_queue = e.back();
    c.queue(rig.pc.radio_view, rig.now());
  });
  rig.commands();  // lets the UART put out what it holds
  ASSERT_NE(queued_us, 0u) << "the moment never came";
  ASSERT_TRUE(at_queue);
  EXPECT_EQ(AwaitingReply(*at_queue), c.mid_read);

  const std::vector<Exchange> wire = Exchanges(rig.wire);
  const auto in_progress = std::find_if(wire.begin(), wire.end(),
                                        [&](const Exchange& e) { return e.sent_us == at_queue->sent_us; });
  ASSERT_NE(in_progress, wire.end());
  for (const Exchange& e : wire) {
    EXPECT_EQ(e.reply_bytes, ReplyLength(e.command)) << "the reply to " << Hex(e.command);
  }
  const auto write =
      std::find_if(wire.begin(), wire.end(), [&](const Exchange& e) { return e.command == c.command; });
  ASSERT_NE(write, wire.end()) << "the write never reached the wire";
  EXPECT_EQ(
      std::count_if(wire.begin(), wire.end(), [&](const Exchange& e) { return e.command == c.command; }), 1);
  // No exchange of the console's began between the write's queueing and its going out...
  EXPECT_TRUE(std::none_of(wire.begin(), write, [&](const Exchange& e) { return e.sent_us > queued_us; }));
  // ... and it went as soon as the line was free: at once, or right after the exchange under way.
  const uint64_t line_free_us = std::max(queued_us, in_progress->end_us);
  EXPECT_LE(write->sent_us, line_free_us + 5 * kMs) << "queued at " << queued_us << " us";
  EXPECT_TRUE(rig.pc.cat.InStep());
}

INSTANTIATE_TEST_SUITE_P(Moments, ConsoleShare, ::testing::ValuesIn(kMoments),
                         [](const auto& p) { return std::string(p.param.name); });

using Crossing = std::tuple<uint8_t, uint64_t, bool>;

std::vector<Crossing> Crossings(const TapLine& wire) {
  std::vector<Crossing> out;
  for (const WireByte& b : wire.both) out.emplace_back(b.byte, b.at_us, b.sent);
  return out;
}

TEST(ConsoleShare, WithNoWriteTheWireIsTheConsolesAloneByteForByte) {
  Rig shared, alone;
  alone.pc.cat.set_share(nullptr);
  for (Rig* rig : {&shared, &alone}) {
    rig->start();
    rig->type("7");  // a message function
    rig->pass();
    rig->type("A");  // a frequency entry, its digits slow
    for (size_t i = 0; i < 5; ++i) rig->type(std::string(1, "07050"[i]), rig->now() + (500 + i) * kMs);
    rig->pass();
    rig->type("c");  // the wrong-key tone
    rig->pass();
    rig->type("s");  // scanning off for a while
    rig->type("S", rig->now() + 3 * kSecond);
    rig->pass();
    rig->pass();
    rig->commands();
  }
  EXPECT_EQ(shared.command_count(), alone.command_count());
  EXPECT_GT(shared.command_count(), 5 * OnePassCommands().size());
  EXPECT_EQ(Crossings(shared.wire), Crossings(alone.wire));
  // The share did take part: the view knows the radio.
  ASSERT_TRUE(shared.pc.radio_view.vfo(Vfo::B));
  EXPECT_EQ(cat::VfoRecordView(*shared.pc.radio_view.vfo(Vfo::B)).frequency_hz(), 7'050'000);
  EXPECT_FALSE(alone.pc.radio_view.vfo(Vfo::A));
}

TEST(ConsoleShare, AReplyToACommandSentBeforeTheWriteNeverOverwritesIt) {
  Rig rig;
  rig.start();
  rig.pass();
  rigctl::RadioView& view = rig.pc.radio_view;
  auto vfo_a_hz = [&] { return cat::VfoRecordView(*view.vfo(Vfo::A)).frequency_hz(); };

  // Queued while the status update's reply comes in: that reply still holds the old frequency.
  bool queued = false;
  WhenFirst(rig, Awaiting(rig, kStatusUpdateBytes), [&] {
    view.write_frequency(Vfo::A, 1'407'406, rig.now());
    queued = true;
  });
  panels::ShowVfoAData(rig.g, rig.s.panels());
  ASSERT_TRUE(queued);
  EXPECT_TRUE(ShowsText(rig.frame(), 430, 70, "14.195,00 kHz", 15));  // the console shows the radio's

  // The meters and the flags read after the write do not settle a frequency.
  HandleKeys(rig.g, rig.s);
  panels::ShowVfoBData(rig.g, rig.s.panels());
  HandleKeys(rig.g, rig.s);
  panels::ShowMeters(rig.g, rig.s.panels());
  EXPECT_EQ(rig.radio.state().vfo_a.frequency_hz(), 14'074'060);  // the radio has it
  EXPECT_EQ(vfo_a_hz(), 14'074'060);

  // The operator turns the dial; the next status update, sent after the write, counts.
  rig.radio.state().vfo_a.set_frequency_hz(14'100'000);
  HandleKeys(rig.g, rig.s);
  panels::ShowStatusFlags(rig.g, rig.s.panels());
  EXPECT_EQ(vfo_a_hz(), 14'074'060);
  rig.pass();
  EXPECT_EQ(vfo_a_hz(), 14'100'000);
}

}  // namespace
