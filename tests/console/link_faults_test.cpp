// The whole program against a misbehaving radio: whatever the radio or the line does, no
// field shows data the radio does not hold, the notice says something is wrong, and the
// panels are right again soon after the fault ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "rig.h"

namespace {

constexpr uint64_t kMs = Rig::kMs, kSecond = Rig::kSecond;

// Everything the panels draw: both VFO panels, the meter rows and the status flags (the
// notice strip and the menu band are not data).
bool InPanels(int x, int y) {
  const bool vfo = x >= 251 && y >= 51 && y <= 244;
  const bool meters = x <= 249 && y >= 301 && y <= 549;
  const bool flags = x >= 251 && y >= 301 && y <= 549;
  return vfo || meters || flags;
}

// Pixels of the panels that show something other than the good picture. A field that is only
// erased (black) shows nothing wrong: it waits for a good reply.
size_t WrongPixels(const screen::Framebuffer& good, const screen::Framebuffer& now) {
  size_t n = 0;
  for (int y = 0; y < screen::kScreenHeight; ++y) {
    for (int x = 0; x < screen::kScreenWidth; ++x) {
      if (InPanels(x, y) && now.at(x, y) != good.at(x, y) && now.at(x, y) != 0) ++n;
    }
  }
  return n;
}

size_t Differences(const screen::Framebuffer& good, const screen::Framebuffer& now) {
  size_t n = 0;
  for (int y = 0; y < screen::kScreenHeight; ++y) {
    for (int x = 0; x < screen::kScreenWidth; ++x) n += InPanels(x, y) && now.at(x, y) != good.at(x, y);
  }
  return n;
}

// A radio whose every meter and flag byte differs, so that a reading in the wrong place shows.
void Distinct(Rig& rig) {
  radio::RadioState& state = rig.radio.state();
  for (size_t i = 0; i < state.meters.size(); ++i) state.meters[i] = static_cast<uint8_t>(20 + 15 * i);
  state.flags = {0x09, 0x22, 0x14, 0x01, 0x30, 0x40};
}

struct Fault {
  const char* name;
  radio::Faults faults;
  // A reply later than the reply margin comes ahead of the answer to the probe that follows,
  // which then counts as unanswered and moves the radio a byte along its framing: up to a
  // round of probes more, by where in the pass the late replies fell.
  uint64_t clean_within_us = 3 * kSecond;
};

radio::Faults With(void (*set)(radio::Faults&)) {
  radio::Faults f;
  set(f);
  return f;
}

const Fault kFaults[] = {
    {"no reply at all", With([](radio::Faults& f) { f.mute = true; })},
    {"a stray F7 before every reply", With([](radio::Faults& f) { f.stray_before = {0xF7}; })},
    {"two bytes before every reply", With([](radio::Faults& f) {
       f.stray_before = {0x00, 0x42};
     })},
    {"twenty bytes after every reply",
     With([](radio::Faults& f) { f.stray_after = std::vector<uint8_t>(20, 0x5A); })},
    {"replies 600 ms late", With([](radio::Faults& f) { f.late_us = 600 * kMs; })},
    {"replies 1500 ms late", With([](radio::Faults& f) { f.late_us = 1500 * kMs; }), 4500 * kMs},
    {"every 7th reply byte lost", With([](radio::Faults& f) { f.drop_every = 7; })},
    {"garbage bursts", With([](radio::Faults& f) { f.garbage_mean_us = 300 * kMs; })},
    {"only the first 3 bytes of a reply", With([](radio::Faults& f) { f.answer_first = 3; })},
    {"a stray byte before every 3rd reply", With([](radio::Faults& f) {
       f.stray_before = {0x11};
       f.every = 3;
     })},
    {"two F7 after every 5th reply", With([](radio::Faults& f) {
       f.stray_after = {0xF7, 0xF7};
       f.every = 5;
     })},
    {"every 4th reply 600 ms late", With([](radio::Faults& f) {
       f.late_us = 600 * kMs;
       f.every = 4;
     })},
    {"every 11th reply 1500 ms late", With([](radio::Faults& f) {
       f.late_us = 1500 * kMs;
       f.every = 11;
     }), 4500 * kMs},
};

TEST(ConsoleLinkFaults, NoWrongDataIsShownTheNoticeSaysSoAndThePanelsAreRightSoonAfter) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    Rig rig;
    Distinct(rig);
    rig.start();
    rig.pass();
    rig.pass();
    const screen::Framebuffer good = rig.frame();
    ASSERT_EQ(rig.notices.current(), "");

    rig.radio.set_faults(fault.faults);
    rig.radio.start(rig.now());
    const uint64_t fault_end = rig.now() + 15 * kSecond;
    bool notice_seen = false;
    size_t wrong = 0;
    while (rig.now() < fault_end) {
      rig.pass();
      wrong = std::max(wrong, WrongPixels(good, rig.frame()));
      notice_seen = notice_seen || !rig.notices.current().empty();
    }
    EXPECT_EQ(wrong, 0u) << "pixels of wrong data at worst";
    EXPECT_TRUE(notice_seen);

    // Clean: every panel right and the notice gone.
    rig.radio.set_faults({});
    const uint64_t cleared = rig.now();
    auto clean = [&] { return Differences(good, rig.frame()) == 0 && rig.notices.current().empty(); };
    while (rig.now() - cleared < 10 * kSecond && !clean()) rig.pass();
    EXPECT_TRUE(clean());
    EXPECT_LE(rig.now() - cleared, fault.clean_within_us);
    std::printf("  %-40s wrong pixels %zu, clean %llu ms after the fault\n", fault.name, wrong,
                static_cast<unsigned long long>((rig.now() - cleared) / kMs));
  }
}

// Both kinds of radio: one that drops a partial command after a pause, one that never does.
struct Slip {
  bool drops_partial;
  int strays;
  std::string name() const {
    return std::to_string(strays) + " stray byte(s), radio " +
           (drops_partial ? "drops partial commands" : "keeps partial commands");
  }
};

std::vector<Slip> Slips() {
  std::vector<Slip> slips;
  for (const bool drops_partial : {true, false}) {
    for (int strays = 1; strays <= 4; ++strays) slips.push_back({drops_partial, strays});
  }
  return slips;
}

// The console monitoring, one pass done, with the radio of the slip's kind.
void StartMonitoring(Rig& rig, const Slip& slip) {
  radio::Timing timing = rig.radio.timing();
  if (!slip.drops_partial) timing.partial_timeout_us = radio::kKeepPartial;
  rig.radio.set_timing(timing);
  rig.start();
  rig.pass();
}

// Stray bytes on the way to the radio leave it one to four bytes out of step: every command
// after it is misframed. The console finds the radio's step again by itself, whether or not
// the radio drops a partial command after a pause, sends nothing that changes the radio on the
// way, and takes keys meanwhile.
TEST(ConsoleLinkFaults, ARadioOutOfStepIsFoundAgainWithinThreeSeconds) {
  for (const Slip& slip : Slips()) {
    SCOPED_TRACE(slip.name());
    Rig rig;
    StartMonitoring(rig, slip);
    const screen::Framebuffer good = rig.frame();
    const radio::RadioState before = rig.radio.state();

    for (int i = 0; i < slip.strays; ++i) rig.sim.transmit(0x00);
    const uint64_t slipped = rig.now();
    rig.type("x", slipped + 500 * kMs);  // a wrong key: its tone starts when the key is taken
    while (rig.now() - slipped < 10 * kSecond && rig.audio.tones.empty()) rig.pass();
    ASSERT_EQ(rig.audio.tones.size(), 1u);
    EXPECT_LT(rig.audio.tones[0].on_us - (slipped + 500 * kMs), kSecond);

    // From the end of the tone, the next whole pass is right.
    const uint64_t from = rig.now();
    while (rig.now() - from < 10 * kSecond &&
           (Differences(good, rig.frame()) != 0 || !rig.notices.current().empty())) {
      rig.pass();
    }
    EXPECT_EQ(Differences(good, rig.frame()), 0u);
    EXPECT_TRUE(rig.notices.current().empty());

    EXPECT_EQ(rig.radio.state().vfo_a, before.vfo_a);
    EXPECT_EQ(rig.radio.state().vfo_b, before.vfo_b);
    EXPECT_EQ(rig.radio.state().flags, before.flags);
    EXPECT_EQ(rig.radio.state().functions, before.functions);
  }
}

// The same slip with no key in between: how long the panels stay wrong.
TEST(ConsoleLinkFaults, PassesResumeWithinThreeSecondsOfASlip) {
  for (const Slip& slip : Slips()) {
    SCOPED_TRACE(slip.name());
    Rig rig;
    StartMonitoring(rig, slip);
    for (int i = 0; i < slip.strays; ++i) rig.sim.transmit(0x00);
    const uint64_t slipped = rig.now();
    const size_t commands_before = rig.command_count();
    // Passes until one reads the radio to its end (the flags, read last, stored whole).
    uint64_t resumed = 0;
    while (rig.now() - slipped < 10 * kSecond && resumed == 0) {
      rig.g.ReplyBuffer = mp::link::ByteString{};
      rig.pass();
      if (rig.g.ReplyBuffer.length() == 6) resumed = rig.now();
    }
    ASSERT_NE(resumed, 0u);
    std::printf("  %-48s passes resume %llu ms after the slip\n", slip.name().c_str(),
                static_cast<unsigned long long>((resumed - slipped) / kMs));
    EXPECT_LE(resumed - slipped, 3 * kSecond);
    EXPECT_GT(rig.command_count(), commands_before);
  }
}

}  // namespace

namespace {

// Counts the replies the exchange hands over, and when the first came.
class FirstReply final : public mp::link::LineShare {
 public:
  explicit FirstReply(const pc::Clock& clock) : clock_(clock) {}
  void command_sent(const mp::link::ByteString&) override {}
  void reply_taken(const mp::link::ByteString&, const mp::link::ByteString&) override {
    if (taken++ == 0) first_us = clock_.now_us();
  }
  void reply_failed(const mp::link::ByteString&) override {}
  std::optional<mp::link::ByteString> next_command() override { return std::nullopt; }
  bool command_waiting() const override { return false; }

  int taken = 0;
  uint64_t first_us = 0;

 private:
  const pc::Clock& clock_;
};

// The radio's own pacing puts up to 255 ms between reply bytes: it is read, and found again
// after three seconds of garbage on the line, at any setting.
TEST(ConsoleLinkFaults, AtAnyPacingTheRadioIsReadAndFoundAgainAfterGarbage) {
  for (const uint8_t pacing : {uint8_t{0}, uint8_t{230}, uint8_t{247}, uint8_t{255}}) {
    SCOPED_TRACE("pacing " + std::to_string(pacing) + " ms");
    Rig rig;
    rig.radio.state().pacing_ms = pacing;
    rig.start();
    rig.pass();
    ASSERT_EQ(rig.notices.current(), "");

    rig.radio.set_faults(With([](radio::Faults& f) { f.garbage_mean_us = 300 * kMs; }));
    rig.radio.start(rig.now());
    const uint64_t fault_end = rig.now() + 3 * kSecond;
    while (rig.now() < fault_end) rig.pass();
    rig.radio.set_faults({});

    FirstReply share(rig.clock);
    rig.pc.cat.set_share(&share);
    const uint64_t cleared = rig.now();
    while (rig.now() - cleared < 60 * kSecond && share.taken == 0) rig.pass();
    ASSERT_GT(share.taken, 0);
    std::printf("  pacing %3u ms: first good reply %llu ms after three seconds of garbage\n", pacing,
                static_cast<unsigned long long>((share.first_us - cleared) / kMs));
    // Found again within three seconds, plus the time the longest reply takes at this pacing.
    const uint64_t longest_reply_us = 32 * (pacing * kMs + 2292);
    EXPECT_LT(share.first_us - cleared, 3 * kSecond + longest_reply_us);
    // And the passes run on: a whole one, to the flags read last, is right.
    rig.g.ReplyBuffer = mp::link::ByteString{};
    rig.pass();
    rig.g.ReplyBuffer = mp::link::ByteString{};
    rig.pass();
    EXPECT_EQ(rig.g.ReplyBuffer.length(), 6);
  }
}

}  // namespace
