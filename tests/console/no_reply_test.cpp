#include <gtest/gtest.h>

#include "console/notice.h"
#include "panels/meter_rows.h"
#include "rig.h"

namespace {

constexpr uint64_t kMs = Rig::kMs, kSecond = Rig::kSecond;

void Mute(Rig& rig, bool mute) {
  radio::Faults faults;
  faults.mute = mute;
  rig.radio.set_faults(faults);
}

// Pixels that differ between two frames, outside the given rectangles.
size_t Differences(const screen::Framebuffer& a, const screen::Framebuffer& b,
                   std::initializer_list<std::array<int, 4>> except = {}) {
  size_t n = 0;
  for (int y = 0; y < screen::kScreenHeight; ++y) {
    for (int x = 0; x < screen::kScreenWidth; ++x) {
      bool skip = false;
      for (const auto& r : except) skip = skip || (x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3]);
      if (!skip && a.at(x, y) != b.at(x, y)) ++n;
    }
  }
  return n;
}

TEST(ConsoleNoReply, PanelsKeepTheirFieldsTheNoticeShowsAndEverythingIsRightAgainWithinTwoPasses) {
  Rig rig;
  rig.start();
  rig.pass();
  const screen::Framebuffer good = rig.frame();

  Mute(rig, true);
  rig.pass();
  console::HandleKeys(rig.g, rig.s);
  const auto& f = rig.frame();
  EXPECT_TRUE(ShowsText(f, 400, 570, "no reply from radio", 4));
  EXPECT_EQ(rig.graphics.color(), 15);
  // The meter row being read when the reply failed stays erased; nothing else changed.
  const panels::MeterRow& first = panels::MeterRowTable[0];
  EXPECT_TRUE(Filled(f, 150, first.y - 5, 245, first.y + 5, 0));
  EXPECT_EQ(Differences(good, f, {{400, 570, 791, 577}, {150, first.y - 5, 245, first.y + 5}}), 0u);

  // The radio answers again: the notice goes with the first complete reply, the panels are
  // drawn from fresh replies.
  Mute(rig, false);
  rig.pass();
  rig.pass();
  EXPECT_EQ(rig.notices.current(), "");
  EXPECT_EQ(Differences(good, rig.frame()), 0u);
}

TEST(ConsoleNoReply, TheNoticeIsCutToTheStripAndErasedByOverdraw) {
  Rig rig;
  rig.start();
  rig.notices.post(std::string(60, 'W'));
  console::ShowNotice(rig.g, rig.s);
  EXPECT_TRUE(ShowsText(rig.frame(), 400, 570, std::string(49, 'W'), 4));
  EXPECT_TRUE(Filled(rig.frame(), 792, 570, 798, 577, 0));
  EXPECT_TRUE(Filled(rig.frame(), 799, 570, 799, 577, 15));

  rig.notices.post("COM1: device lost");
  console::ShowNotice(rig.g, rig.s);
  EXPECT_TRUE(ShowsText(rig.frame(), 400, 570, "COM1: device lost", 4));
  EXPECT_TRUE(Filled(rig.frame(), 400 + 17 * 8, 570, 791, 577, 0));
  EXPECT_EQ(rig.graphics.color(), 15);
}

TEST(ConsoleNoReply, APortWithNothingBehindItIsNamedInTheNotice) {
  Rig rig;
  rig.type("6");
  console::StartUp(rig.g, rig.s, rig.ports);
  rig.pass();
  console::HandleKeys(rig.g, rig.s);
  EXPECT_TRUE(ShowsText(rig.frame(), 400, 570, "COM6: no serial port", 4));
}

// With a silent radio, or none at all, a key is taken within a second and Q ends the program
// within a second, wherever in the pass they come.
TEST(ConsoleNoReply, TheConsoleStaysResponsive) {
  for (const char port : {'5', '6'}) {
    for (uint64_t offset_ms = 0; offset_ms < 1000; offset_ms += 125) {
      SCOPED_TRACE(std::string("port ") + port + ", key at +" + std::to_string(offset_ms) + " ms");
      Rig rig;
      Mute(rig, true);
      const uint64_t key_at = 5 * kSecond + offset_ms * kMs, quit_at = key_at + 3 * kSecond;
      rig.type(std::string(1, port));
      rig.type("1", key_at);
      rig.type("q", quit_at);
      ASSERT_EQ(rig.run(), 0);
      ASSERT_EQ(rig.audio.tones.size(), 1u);
      EXPECT_EQ(rig.audio.tones[0].hz, 1000u);
      EXPECT_LT(rig.audio.tones[0].on_us - key_at, kSecond);
      EXPECT_LT(rig.now() - quit_at, kSecond);
    }
  }
}

}  // namespace
