/*
 * Runs the simulated radio behind a serial line on a virtual clock, first directly and then
 * through an emulated UART. Bytes transmitted on the line reach the model, and its replies are
 * received once the clock gets to their due time. The tests move the clock themselves, so exact
 * times can be compared. The line has to be open before it carries anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/virtual_clock.h"
#include "pc/pic8259.h"
#include "pc/uart8250.h"
#include "radio/sim_line.h"

namespace {

const pc::LineSettings k4800_8N2{4800, 8, pc::Parity::None, 2};
constexpr uint64_t kCharUs = 2'292;

struct BuiltInLine : ::testing::Test {
  pc::VirtualClock clock;
  radio::Ft1000mpModel model{3};

  // Leaves the clock where it is, for tests without pacing; send() below moves it one character
  // per byte.
  static void put(pc::SerialLine& line, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) line.transmit(b);
  }
  void send(pc::SerialLine& line, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) {
      line.transmit(b);
      clock.advance_us(kCharUs);  // the UART sends back to back
    }
  }
};

TEST_F(BuiltInLine, CarriesTheRadioAtTheProgrammedLineRate) {
  radio::SimLine line(clock, model);
  line.open(k4800_8N2, true, true);
  ASSERT_TRUE(line.is_open());
  const uint64_t start = clock.now_us();
  send(line, {0x00, 0x00, 0x00, 0x01, 0xFA});
  // The last byte reaches the radio one character after it left; the reply follows the latency.
  const uint64_t first_due = start + 4 * kCharUs + kCharUs + 10'000 + kCharUs;
  // Six characters and the latency: 6 * 2,292 + 10,000 = 23,752 us after the start.
  EXPECT_EQ(line.next_event_us(), first_due);
  std::vector<uint64_t> times;
  std::vector<uint8_t> bytes;
  while (line.next_event_us() != pc::kNever) {
    const uint64_t due = line.next_event_us();
    // One microsecond early the byte must not be there yet; at the due time it must.
    clock.wait_until(due - 1);
    line.poll();
    EXPECT_FALSE(line.receive().has_value());
    clock.wait_until(due);
    line.poll();
    const auto b = line.receive();
    ASSERT_TRUE(b.has_value());
    bytes.push_back(*b);
    times.push_back(due);
  }
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x08, 0x20, 0x10, 0x00, 0x00, 0x00}));
  EXPECT_EQ(times.back() - times.front(), 5 * kCharUs);
}

TEST_F(BuiltInLine, FollowsANewLineRate) {
  radio::SimLine line(clock, model);
  line.open(k4800_8N2, true, true);
  line.configure({9600, 8, pc::Parity::None, 1});  // 10 bits: 1042 us
  send(line, {0x00, 0x00, 0x00, 0x03, 0x10});
  const uint64_t first = line.next_event_us();
  clock.wait_until(first);
  ASSERT_TRUE(line.receive().has_value());
  // The gap is compared, not the arrival time, because send() still steps the clock by the 4800
  // baud character.
  EXPECT_EQ(line.next_event_us() - first, 1'042u);
}

TEST_F(BuiltInLine, UnpacedWithoutLatencyRepliesAtOnce) {
  model.set_timing(radio::Timing::instant());
  radio::SimLine line(clock, model, false);
  line.open(k4800_8N2, true, true);
  // The clock stays at 0 throughout, so all 32 bytes must be ready without any wait.
  put(line, {0x00, 0x00, 0x00, 0x03, 0x10});
  int count = 0;
  while (line.receive()) ++count;
  EXPECT_EQ(count, 32);
  EXPECT_EQ(clock.now_us(), 0u);
}

TEST_F(BuiltInLine, AClosedLineCarriesNothingAndForgetsWhatWasQueued) {
  model.set_timing(radio::Timing::instant());
  radio::SimLine line(clock, model, false);
  // Sent before open(), so the line must drop it.
  put(line, {0x00, 0x00, 0x00, 0x01, 0xFA});
  EXPECT_EQ(line.next_event_us(), pc::kNever);
  line.open(k4800_8N2, true, true);
  EXPECT_FALSE(line.receive().has_value());  // the radio never heard the command

  put(line, {0x00, 0x00, 0x00, 0x01, 0xFA});
  // The reply was ready but not yet received when the line closed.
  line.close();
  EXPECT_FALSE(line.receive().has_value());
  line.open(k4800_8N2, true, true);
  EXPECT_FALSE(line.receive().has_value());  // the old reply is not delivered late
  put(line, {0x00, 0x00, 0x00, 0x00, 0xFA});
  // A new command is answered, so the earlier silence was not a line that stayed dead after
  // reopening.
  EXPECT_EQ(line.receive(), uint8_t{0x08});
}

// The built-in port as the serial driver sees it: programmed through the UART's registers,
// the radio answers a status update with 32 bytes, paced at the line rate.
TEST_F(BuiltInLine, AnswersThroughTheUart) {
  using R = pc::Uart8250::Register;
  radio::SimLine line(clock, model);
  pc::Pic8259 pic;
  pc::Uart8250 uart(clock, line, [&pic](bool high) { pic.set_line(4, high); });
  // The top bit of LCR switches the next two registers to the baud divisor. High 0x00 and low 0x18
  // make 24, and 115,200 / 24 = 4800 baud.
  uart.write(R::LCR, 0x80);
  uart.write(R::IER_DLM, 0x00);
  uart.write(R::RBR_THR_DLL, 0x18);
  // Sets 8 data bits, no parity and 2 stop bits, and clears the divisor bit; otherwise the command
  // bytes below would overwrite the divisor instead of being sent.
  uart.write(R::LCR, 0x07);
  // Raises DTR and RTS, plus OUT2, which on a PC lets the UART's interrupt through.
  uart.write(R::MCR, 0x0B);
  ASSERT_TRUE(line.is_open());
  for (uint8_t b : std::initializer_list<uint8_t>{0x00, 0x00, 0x00, 0x03, 0x10}) {
    while (!(uart.read(R::LSR) & pc::Uart8250::kLsrThre)) clock.wait_until(uart.next_event_us());
    // The loop above waits for the holding register to empty, since a byte written earlier would
    // replace the one waiting there.
    uart.write(R::RBR_THR_DLL, b);
  }
  std::vector<uint8_t> reply;
  std::vector<uint64_t> times;
  while (reply.size() < 32) {
    if (uart.read(R::LSR) & pc::Uart8250::kLsrDataReady) {
      reply.push_back(uart.read(R::RBR_THR_DLL));
      times.push_back(clock.now_us());
    } else {
      // Jumps to whichever comes first, so the clock does not run past a byte and its recorded
      // time is exact.
      clock.wait_until(std::min(line.next_event_us(), uart.next_event_us()));
    }
  }
  // 0x015A8EC0 is 22,712,000 steps of 0.625 Hz, which is 14,195,000 Hz.
  EXPECT_EQ(std::vector<uint8_t>(reply.begin() + 1, reply.begin() + 5), (std::vector<uint8_t>{0x01, 0x5A, 0x8E, 0xC0}));
  // 32 bytes have 31 gaps, so none was lost or held up on the way through the UART.
  EXPECT_EQ(times.back() - times.front(), 31 * kCharUs);
  EXPECT_EQ(line.next_event_us(), pc::kNever);
}

}  // namespace
