#include "pc/virtual_clock.h"
#include "pc/uart8250.h"

#include <gtest/gtest.h>

#include "pc/pic8259.h"
#include "support/script_line.h"

namespace {

using R = pc::Uart8250::Register;

struct UartTest : ::testing::Test {
  pc::VirtualClock clock;
  ScriptLine line{clock};
  pc::Pic8259 pic;
  pc::Uart8250 uart{clock, line, [this](bool high) { pic.set_line(4, high); }};

  // The driver's way of programming 4800 8N2, then DTR, RTS, OUT2 and the receive interrupt.
  void open_4800_8n2() {
    uart.write(R::LCR, 0x80);
    uart.write(R::IER_DLM, 0x00);
    uart.write(R::RBR_THR_DLL, 0x18);
    uart.write(R::LCR, 0x07);
    uart.write(R::MCR, 0x0B);
    uart.write(R::IER_DLM, 0x01);
  }
};

TEST_F(UartTest, DivisorAndLcrBecomeTheLineSettingsAndMcrOpensAndClosesIt) {
  open_4800_8n2();
  ASSERT_TRUE(line.is_open());
  EXPECT_EQ(line.settings, (pc::LineSettings{4800, 8, pc::Parity::None, 2}));
  EXPECT_EQ(line.settings.char_time_us(), 2292u);  // 11 bits at 4800
  EXPECT_TRUE(line.dtr);
  EXPECT_TRUE(line.rts);

  uart.write(R::LCR, 0x1A);  // 7 data bits, even parity, 1 stop bit
  EXPECT_EQ(line.settings, (pc::LineSettings{4800, 7, pc::Parity::Even, 1}));
  uart.write(R::LCR, 0x3B);
  EXPECT_EQ(line.settings.parity, pc::Parity::Space);

  uart.write(R::MCR, 0x00);
  EXPECT_FALSE(line.is_open());
  EXPECT_FALSE(line.dtr);
}

TEST_F(UartTest, ThreFollowsTheLineRateForBackToBackBytes) {
  open_4800_8n2();
  clock.advance_us(10'000);
  uart.write(R::RBR_THR_DLL, 0x11);  // shift register idle: straight on, THR empty again
  EXPECT_TRUE(uart.read(R::LSR) & pc::Uart8250::kLsrThre);
  uart.write(R::RBR_THR_DLL, 0x22);  // held until the first has left
  EXPECT_FALSE(uart.read(R::LSR) & pc::Uart8250::kLsrThre);
  EXPECT_EQ(uart.next_event_us(), 10'000u + 2292u);

  clock.advance_us(2291);
  EXPECT_FALSE(uart.read(R::LSR) & pc::Uart8250::kLsrThre);
  clock.advance_us(1);
  EXPECT_TRUE(uart.read(R::LSR) & pc::Uart8250::kLsrThre);
  EXPECT_EQ(line.sent, (ScriptLine::Bytes{0x11, 0x22}));
  EXPECT_EQ(line.sent_at_us, (std::vector<uint64_t>{10'000, 12'292}));
  // The next change is TEMT, when the second byte has left too, for a program that watches for
  // it (the last look found THR empty, the shift register busy); then nothing.
  EXPECT_FALSE(uart.read(R::LSR) & pc::Uart8250::kLsrTemt);
  EXPECT_EQ(uart.next_event_us(), 12'292u + 2292u);
  clock.advance_us(2292);
  EXPECT_TRUE(uart.read(R::LSR) & pc::Uart8250::kLsrTemt);
  EXPECT_EQ(uart.next_event_us(), pc::kNever);

  // A byte written with no look after it: its end is nobody's event until a look asks for it.
  uart.write(R::RBR_THR_DLL, 0x33);
  EXPECT_EQ(uart.next_event_us(), pc::kNever);
  EXPECT_FALSE(uart.read(R::LSR) & pc::Uart8250::kLsrTemt);
  EXPECT_EQ(uart.next_event_us(), 14'584u + 2292u);
}

TEST_F(UartTest, ReceivedBytesAreLatchedOneAtATimeAndRaiseTheIrqOnlyWithIerAndOut2) {
  line.open({}, false, false);
  line.incoming = {0x41, 0x42};
  pic.write(1, 0x00);  // everything unmasked

  struct Case {
    uint8_t ier, mcr;
    bool irq;
  };
  for (const Case c : {Case{0x01, 0x03, false}, Case{0x00, 0x0B, false}, Case{0x01, 0x0B, true}}) {
    uart.write(R::IER_DLM, c.ier);
    uart.write(R::MCR, c.mcr);
    uart.update();
    EXPECT_EQ(pic.pending() == 4, c.irq) << "IER " << int(c.ier) << " MCR " << int(c.mcr);
  }

  EXPECT_EQ(uart.read(R::IIR), 0x04);  // received data available
  EXPECT_EQ(uart.read(R::RBR_THR_DLL), 0x41);
  EXPECT_EQ(line.incoming.size(), 1u) << "the next byte is latched only after RBR was read";
  EXPECT_EQ(uart.read(R::LSR) & pc::Uart8250::kLsrDataReady, 1);
  EXPECT_EQ(uart.read(R::RBR_THR_DLL), 0x42);
  EXPECT_EQ(uart.read(R::IIR), 0x01);  // nothing pending
}

}  // namespace
