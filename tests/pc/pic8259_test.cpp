/*
 * Checks the interrupt controller through its ports and lines: mask, priority, in-service state
 * and edge triggering decide which IRQ is pending, with -1 for none.
 */
#include "pc/pic8259.h"

#include <gtest/gtest.h>

namespace {

TEST(Pic8259, MaskGatesRequestsAndInServiceHoldsBackUntilEndOfInterrupt) {
  pc::Pic8259 pic;
  EXPECT_EQ(pic.read(1), pc::Pic8259::kPowerOnMask);
  pic.set_line(4, true);
  EXPECT_EQ(pic.pending(), -1) << "IRQ 4 is masked at power-on";
  pic.write(1, static_cast<uint8_t>(pic.read(1) & 0xEF));
  EXPECT_EQ(pic.pending(), 4);

  pic.acknowledge(4);
  pic.set_line(4, false);
  pic.set_line(3, true);
  pic.write(1, 0x00);
  EXPECT_EQ(pic.pending(), 3) << "a higher priority passes an interrupt in service";
  pic.acknowledge(3);
  pic.set_line(3, false);
  pic.set_line(4, true);
  EXPECT_EQ(pic.pending(), -1) << "held back while IRQ 3 and IRQ 4 are in service";
  pic.write(0, 0x20);  // ends IRQ 3
  EXPECT_EQ(pic.pending(), -1) << "IRQ 4 still in service";
  pic.write(0, 0x20);
  EXPECT_EQ(pic.pending(), 4);
}

TEST(Pic8259, EdgeTriggeredALineHeldHighRequestsOnce) {
  pc::Pic8259 pic;
  pic.write(1, 0x00);
  pic.set_line(3, true);
  // Acknowledging uses up the rising edge, and the end of interrupt clears the in-service state,
  // so the -1 below comes from the line not having fallen.
  pic.acknowledge(3);
  pic.write(0, 0x20);
  pic.set_line(3, true);
  EXPECT_EQ(pic.pending(), -1);
  pic.set_line(3, false);
  pic.set_line(3, true);
  EXPECT_EQ(pic.pending(), 3);
}

}  // namespace
