/*
 * Runs passes of the meter panel against canned readings and measures the bars in the frame. A
 * pass asks for one meter after another in row order, drawing each bar from its reply, and stops
 * at the first meter that stays silent. The tests make two passes over the same screen, because
 * what the second one erases or leaves standing matters as much as what it draws.
 */
#include "panels/meter_panel.h"

#include <gtest/gtest.h>

#include "panel_fixture.h"
#include "panels/meter_rows.h"
#include "panels/meter_scale.h"

namespace {

using panels::MeterRowTable;

// The bar row of a meter: the x of its last coloured pixel from 150 (149: none), after
// checking that all 11 pixel rows agree, that the area up to x 245 is black beyond it and
// that nothing else is drawn there.
int BarEndOnScreen(const screen::Framebuffer& f, const panels::MeterRow& row) {
  // One pixel left of the bar's start, so a row without any bar returns 149 and the width is
  // always the result less 149.
  int end = 149;
  while (end < 245 && f.at(end + 1, row.y) == row.colour) ++end;
  for (int y = row.y - 5; y <= row.y + 5; ++y) {
    for (int x = 150; x <= 245; ++x) {
      EXPECT_EQ(f.at(x, y), x <= end ? row.colour : 0) << row.label << " at (" << x << ", " << y << ")";
    }
  }
  return end;
}

struct MeterPanelTest : PanelFixture {
  void SetReadings(const std::array<uint8_t, 14>& raw) {
    // Readings are given in row order but the radio looks them up by meter code, so each goes
    // through its row's code.
    for (size_t i = 0; i < raw.size(); ++i) meter[MeterRowTable[i].code] = raw[i];
  }
};

TEST_F(MeterPanelTest, CodesInRowOrderAndBarsThatFollowTheReadings) {
  // Long bars first: the short ones of the second pass pass the check only if the old pixels are
  // erased.
  SetReadings({255, 254, 250, 200, 150, 128, 100, 255, 255, 255, 255, 255, 255, 255});
  panels::ShowMeters(g, s);
  // A frequency entry leaves its own bytes in CommandPart; the next pass must not send them.
  g.CommandPart = mp::link::ByteString{0x00, 0x14, 0x19, 0x50};
  // Keeps only the commands of the second pass for the comparison.
  radio.commands.clear();
  SetReadings({0, 1, 2, 50, 100, 128, 150, 200, 250, 254, 255, 37, 99, 180});
  graphics.set_color(15);
  panels::ShowMeters(g, s);

  std::vector<Command> expected;
  // Row order is not code order: F5 and F6 come before F3 and F4.
  for (const int code : {0x00, 0x01, 0x80, 0x81, 0x83, 0x84, 0x85, 0x86, 0x87, 0xF1, 0xF5, 0xF6, 0xF3, 0xF4}) {
    expected.push_back(ReadMeterCommand(static_cast<uint8_t>(code)));
  }
  EXPECT_EQ(radio.commands, expected);

  // Both ends of a bar are drawn, so reading 0 is still one pixel wide. Reading 180 ends at 150 +
  // (37 * 180 + 50) / 100 = 217, which makes 68 pixels.
  const int widths[] = {1, 1, 2, 20, 38, 48, 57, 75, 94, 95, 95, 15, 38, 68};
  for (size_t i = 0; i < MeterRowTable.size(); ++i) {
    const panels::MeterRow& row = MeterRowTable[i];
    EXPECT_EQ(BarEndOnScreen(frame(), row) - 149, widths[i]) << row.label;
    EXPECT_EQ(ScreenStrip(frame(), 5, row.y, 17), DrawnStrip(17, {{0, row.label, 15}})) << row.label;
  }
  // The globals keep the values of the last row, code F4 with reading 180.
  EXPECT_EQ(g.MeterCode, mp::link::ByteString{0xF4});
  EXPECT_EQ(g.MeterBarEnd, 217);
  EXPECT_EQ(graphics.color(), 15) << "the panel sets no drawing colour";
}

TEST_F(MeterPanelTest, SilentMeterLeavesItsRowEmptyAndEndsThePass) {
  SetReadings({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140});
  panels::ShowMeters(g, s);
  const screen::Framebuffer before = frame();
  const mp::link::ByteString stored = g.ReplyBuffer;
  radio.commands.clear();

  SetReadings({200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200});
  // Code 0x80 belongs to the third row, so two rows are finished before the silence.
  reply_limit[ReadMeterCommand(0x80)] = 0;
  panels::ShowMeters(g, s);
  EXPECT_EQ(radio.commands, (std::vector<Command>{ReadMeterCommand(0x00), ReadMeterCommand(0x01),
                                                  ReadMeterCommand(0x80)}));
  // The second row already shows its new reading, ending at x 224.
  EXPECT_EQ(BarEndOnScreen(frame(), MeterRowTable[1]), panels::BarEnd(200));
  EXPECT_EQ(BarEndOnScreen(frame(), MeterRowTable[2]), 149) << "the row being read stays erased";
  EXPECT_TRUE(ScreenArea(frame(), 0, 346, 249, 549) == ScreenArea(before, 0, 346, 249, 549))
      << "the later rows keep their labels and bars";
  EXPECT_EQ(g.MeterRawValue, 200) << "the last whole reading";
  EXPECT_NE(g.ReplyBuffer, stored);
  // The silent meter leaves the reply before it in the buffer: the reading four times, then F7.
  EXPECT_EQ(g.ReplyBuffer, (mp::link::ByteString{200, 200, 200, 200, 0xF7}));
}

}  // namespace
