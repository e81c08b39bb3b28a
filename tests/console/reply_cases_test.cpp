// Nothing drawn or handed to the line's other user that the radio did not say: replies with
// bytes before or behind them are never used, a value out of range that the radio keeps
// reporting is drawn with a word about it, and an interface's echo is taken out.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rig.h"

namespace {

using mp::link::ByteString;
constexpr uint64_t kMs = Rig::kMs, kSecond = Rig::kSecond;

// What the radio holds, answered by a second model on no time at all.
ByteString Truth(const radio::RadioState& state, const ByteString& command) {
  radio::Ft1000mpModel oracle;
  oracle.state() = state;
  oracle.set_timing(radio::Timing::instant());
  for (int i = 1; i <= command.length(); ++i) oracle.on_byte(command[i], 0);
  ByteString reply;
  while (const std::optional<uint8_t> b = oracle.take_output(0)) reply.append(*b);
  return reply;
}

// The line's other user: every reply it is handed is checked against the radio.
class CheckingShare final : public mp::link::LineShare {
 public:
  explicit CheckingShare(const radio::Ft1000mpModel& radio) : radio_(radio) {}
  void command_sent(const ByteString&) override {}
  void reply_taken(const ByteString& command, const ByteString& reply) override {
    ++taken[command.hex()];
    if (!(reply == Truth(radio_.state(), command))) wrong.push_back(command.hex() + ": " + reply.hex());
  }
  void reply_failed(const ByteString& command) override { ++failed[command.hex()]; }
  std::optional<ByteString> next_command() override { return std::nullopt; }
  bool command_waiting() const override { return false; }

  std::map<std::string, int> taken, failed;
  std::vector<std::string> wrong;

 private:
  const radio::Ft1000mpModel& radio_;
};

radio::Faults With(void (*set)(radio::Faults&)) {
  radio::Faults f;
  set(f);
  return f;
}

bool InPanels(int x, int y) {
  const bool vfo = x >= 251 && y >= 51 && y <= 244;
  const bool meters = x <= 249 && y >= 301 && y <= 549;
  const bool flags = x >= 251 && y >= 301 && y <= 549;
  return vfo || meters || flags;
}

// Panel pixels that show neither the picture before nor the one the radio now calls for
// (erased ones wait for a reply).
size_t WrongPixels(const screen::Framebuffer& before, const screen::Framebuffer& expected,
                   const screen::Framebuffer& now) {
  size_t n = 0;
  for (int y = 0; y < screen::kScreenHeight; ++y) {
    for (int x = 0; x < screen::kScreenWidth; ++x) {
      const uint8_t p = now.at(x, y);
      n += InPanels(x, y) && p != expected.at(x, y) && p != before.at(x, y) && p != 0;
    }
  }
  return n;
}

struct Case {
  const char* name;
  std::function<void(Rig&)> fault;
  std::string notice;        // seen while the fault lasts
  bool drawn;                // read as usual, the picture is the radio's state
};

// Reply faults that hit only the replies to one command.
radio::Faults Before(std::optional<radio::CommandBytes> command, std::vector<uint8_t> stray) {
  radio::Faults f;
  f.only_command = command;
  f.stray_before = std::move(stray);
  return f;
}

const radio::CommandBytes kFlagsCommand = {0x00, 0x00, 0x00, 0x01, 0xFA};
const radio::CommandBytes kSwrCommand = {0x85, 0x00, 0x00, 0x00, 0xF7};

const std::vector<Case> kCases = {
    {"a stray byte before the flags reply",
     [](Rig& r) { r.radio.set_faults(Before(kFlagsCommand, {0xA5})); }, "garbled reply from radio", false},
    {"a stray byte before every reply", [](Rig& r) { r.radio.set_faults(Before(std::nullopt, {0xA5})); },
     "garbled reply from radio", false},
    {"a well-formed meter reading before the SWR reply",
     [](Rig& r) { r.radio.set_faults(Before(kSwrCommand, {0x11, 0x11, 0x11, 0x11, 0xF7})); },
     "garbled reply from radio", false},
    {"a byte behind every reply",
     [](Rig& r) { r.radio.set_faults(With([](radio::Faults& f) { f.stray_after = {0x5A}; })); },
     "garbled reply from radio", false},
    {"VFO B at 500 Hz, every time", [](Rig& r) { r.radio.state().vfo_b.set_frequency_hz(500); },
     "radio reports a value out of range", true},
    {"VFO A in mode 7, every time", [](Rig& r) { r.radio.state().vfo_a.set_mode_number(7); },
     "radio reports a value out of range", true},
    {"an interface that echoes", [](Rig& r) { r.radio.set_faults(With([](radio::Faults& f) { f.echo = true; })); },
     "interface echoes commands: echo ignored", true},
};

TEST(ConsoleReplyCases, OnlyWhatTheRadioSaidIsDrawnAndShared) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    radio::RadioState& state = rig.radio.state();
    for (size_t i = 0; i < state.meters.size(); ++i) state.meters[i] = static_cast<uint8_t>(20 + 15 * i);
    state.flags = {0x00, 0x20, 0x00, 0x00, 0x00, 0x00};
    CheckingShare share(rig.radio);
    rig.pc.cat.set_share(&share);
    rig.start();
    rig.pass();
    const screen::Framebuffer before = rig.frame();

    c.fault(rig);
    // The picture the radio's state now calls for, drawn by a console on a clean line.
    Rig clean;
    clean.radio.state() = rig.radio.state();
    clean.start();
    clean.pass();
    clean.pass();
    const screen::Framebuffer expected = c.drawn ? clean.frame() : before;

    share.taken.clear();
    const uint64_t from = rig.now();
    bool notice_seen = false;
    size_t wrong = 0;
    while (rig.now() - from < 8 * kSecond) {
      rig.pass();
      wrong = std::max(wrong, WrongPixels(before, expected, rig.frame()));
      notice_seen = notice_seen || rig.notices.current() == c.notice;
    }
    EXPECT_EQ(wrong, 0u) << "pixels of wrong data at worst";
    EXPECT_TRUE(share.wrong.empty()) << share.wrong.front();
    EXPECT_TRUE(notice_seen) << "last notice: " << rig.notices.current();
    if (c.drawn) {
      // Read as usual: every pass (about half a second) takes its status update, and the
      // picture is the one the radio's state calls for.
      EXPECT_GE(share.taken[std::string(kStatusUpdate)], 8);
      size_t differences = 0;
      for (int y = 0; y < screen::kScreenHeight; ++y) {
        for (int x = 0; x < screen::kScreenWidth; ++x) differences += InPanels(x, y) && rig.frame().at(x, y) != expected.at(x, y);
      }
      EXPECT_EQ(differences, 0u);
    }
  }
}

// The value out of range is drawn as the radio says it.
TEST(ConsoleReplyCases, AFrequencyOutOfRangeIsDrawnOnceTheRadioSaidItTwice) {
  Rig rig;
  rig.start();
  rig.pass();
  rig.radio.state().vfo_b.set_frequency_hz(500);
  rig.pass();  // said once: garbled
  EXPECT_FALSE(ShowsText(rig.frame(), 430, 190, ".,50 kHz", 15));
  for (int i = 0; i < 3; ++i) rig.pass();
  EXPECT_TRUE(ShowsText(rig.frame(), 430, 190, ".,50 kHz", 15));
  EXPECT_EQ(rig.notices.current(), "radio reports a value out of range");

  // Back in range: the word goes with the next good status update.
  rig.radio.state().vfo_b.set_frequency_hz(7'050'000);
  for (int i = 0; i < 4; ++i) rig.pass();
  EXPECT_TRUE(ShowsText(rig.frame(), 430, 190, "7.050,00 kHz", 15));
  EXPECT_EQ(rig.notices.current(), "");
}

}  // namespace
