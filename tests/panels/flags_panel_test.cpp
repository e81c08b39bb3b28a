/*
 * Draws the status flags panel from canned radio replies and compares the screen with labels drawn
 * separately. A test sets the fixture's reply bytes, calls the panel and then inspects the pixels,
 * the stored reply and the drawing colour. Screen and globals carry over between calls within a
 * test, so later calls also show that old labels are replaced.
 */
#include "panels/flags_panel.h"

#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "panels/flag_table.h"

namespace {

using panels::StatusFlagTable;

struct FlagsPanelTest : PanelFixture {
  // The flags box inside the frame lines.
  std::vector<uint8_t> FlagsBox() const { return ScreenArea(frame(), 251, 301, 798, 549); }

  // Every label in its colour, each over its own cells only.
  void ExpectLabels(const std::vector<uint8_t>& bytes) {
    // Table bytes count from 1 and the reply from 0, hence the minus one. A set flag is expected
    // in colour 14, a clear one in colour 3.
    for (const auto& f : StatusFlagTable) {
      const bool set = (bytes[f.byte - 1u] & f.mask) != 0;
      const int cells = static_cast<int>(f.label.size());
      EXPECT_EQ(ScreenStrip(frame(), f.x, f.y, cells), DrawnStrip(cells, {{0, f.label, set ? 14 : 3}})) << f.label;
    }
  }
};

TEST_F(FlagsPanelTest, AllClearAllSetAndUnlabelledBits) {
  panels::ShowStatusFlags(g, s);
  EXPECT_EQ(radio.commands, std::vector<Command>{kReadFlags});
  EXPECT_EQ(g.ReplyBuffer.length(), 6);
  ExpectLabels(flags);
  const std::vector<uint8_t> all_clear = FlagsBox();

  flags = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  panels::ShowStatusFlags(g, s);
  ExpectLabels(flags);
  EXPECT_EQ(graphics.color(), 15);

  // Only the six unlabelled bits: the picture is the all-clear one, also after all set.
  flags = {0x00, 0x00, 0x00, 0x0C, 0x06, 0x18};
  // 0x0C is bits 2 and 3 of byte 4, 0x06 bits 1 and 2 of byte 5, and 0x18 bits 3 and 4 of byte 6.
  panels::ShowStatusFlags(g, s);
  EXPECT_TRUE(FlagsBox() == all_clear);
  // The raw bytes are stored whole, including bits that have no label.
  EXPECT_EQ((std::array{g.WorkValue1, g.WorkValue2, g.WorkValue3, g.WorkValue4, g.WorkValue5, g.WorkValue6}),
            (std::array<int32_t, 6>{0x00, 0x00, 0x00, 0x0C, 0x06, 0x18}));
}

TEST_F(FlagsPanelTest, OneFlagPerByteTurnsOnlyItsOwnLabel) {
  flags = {0x80, 0x08, 0x10, 0x01, 0x20, 0x04};
  panels::ShowStatusFlags(g, s);
  ExpectLabels(flags);
  // Only 2.3 stays set; the other five labels must go back to the clear colour.
  flags = {0x00, 0x08, 0x00, 0x00, 0x00, 0x00};
  panels::ShowStatusFlags(g, s);
  ExpectLabels(flags);
}

TEST_F(FlagsPanelTest, ReplyThatIsNotWholeDrawsNothing) {
  flags = {0x55, 0xAA, 0x0F, 0xF0, 0x33, 0xCC};
  panels::ShowStatusFlags(g, s);
  const std::vector<uint8_t> before = FlagsBox();
  const mp::link::ByteString stored = g.ReplyBuffer;

  // All bits set, so that drawing from a cut reply would visibly change the picture.
  flags = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // No reply at all, and one byte short of a whole one.
  for (const size_t bytes_sent : {size_t{0}, size_t{5}}) {
    reply_limit[kReadFlags] = bytes_sent;
    // A colour other than 15, so the check below shows that the panel sets 15 even when it draws
    // no flags.
    graphics.set_color(7);
    panels::ShowStatusFlags(g, s);
    EXPECT_TRUE(FlagsBox() == before) << bytes_sent << " of 6 bytes";
    EXPECT_EQ(g.ReplyBuffer, stored);
    EXPECT_EQ(graphics.color(), 15);
  }
}

}  // namespace
