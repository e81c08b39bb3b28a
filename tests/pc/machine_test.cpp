/*
 * Drives the simulated PC as a DOS program would, through port accesses and waits on a virtual
 * clock. Bytes from the scripted line reach the UART, which raises IRQ 4; the machine runs the
 * handler at a port access or while waiting, and the handler appends the byte to received. Tests
 * that need this path call open_port first. The others look at the BIOS data area, the termination
 * chain, signals and the clock itself.
 */
#include "pc/virtual_clock.h"
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "support/exit_code.h"
#include "support/script_line.h"

namespace {

struct MachineTest : ::testing::Test {
  pc::VirtualClock clock;
  pc::Machine machine{clock};
  ScriptLine line{clock};
  std::vector<uint8_t> received;

  // A receive handler as a driver writes one: read RBR, end of interrupt.
  static void on_receive(void* self) {
    auto* t = static_cast<MachineTest*>(self);
    // Reading RBR lets the UART latch the next byte. The 0x20 written to port 0x20 ends the
    // interrupt; without it IRQ 4 would stay in service and hold back the bytes that follow.
    t->received.push_back(t->machine.inb(0x3F8));
    t->machine.outb(0x20, 0x20);
  }

  void open_port() {
    machine.install_uart(0, 0x3F8, line);
    // Vector 0x0C belongs to IRQ 4 (8 + 4). The handler is in place before interrupts are let
    // through: MCR 0x0B raises DTR, RTS and OUT2, IER 0x01 enables received data, and 0xEF clears
    // mask bit 4.
    machine.cpu().set_vector(0x0C, {&on_receive, this});
    machine.outb(0x3F8 + 4, 0x0B);
    machine.outb(0x3F8 + 1, 0x01);
    machine.outb(0x21, static_cast<uint8_t>(machine.inb(0x21) & 0xEF));
  }
};

TEST_F(MachineTest, ReceivedBytesAreDeliveredAtPortAccessesAndNotWhileInterruptsAreOff) {
  open_port();
  machine.cpu().disable_interrupts();
  line.incoming = {1, 2, 3};
  machine.inb(0x21);
  EXPECT_TRUE(received.empty());
  machine.cpu().enable_interrupts();
  machine.inb(0x21);
  EXPECT_EQ(received, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(machine.pic().in_service(), 0) << "each handler ended its interrupt";
}

TEST_F(MachineTest, BiosDataAreaListsInstalledPortsWithComFiveAndSixInTheCommunicationArea) {
  machine.install_uart(1, 0x2F8, line);
  ScriptLine other{clock};
  machine.install_uart(4, 0x5F8, other);
  // Port index 0 was not installed, so its word is 0.
  EXPECT_EQ(machine.bios().read_word(0x0040, 0x0000), 0);
  EXPECT_EQ(machine.bios().read_word(0x0040, 0x0002), 0x2F8);
  EXPECT_EQ(machine.bios().read_word(0x0040, 0x00F0), 0x5F8);
  EXPECT_EQ(machine.bios().com_base(4), 0x5F8);
  EXPECT_EQ(machine.bios().read_word(0x0041, 0x0002), 0) << "only segment 0x0040 is modelled";
}

TEST_F(MachineTest, HaltWakesAtTheTransmittersNextEventOrTheDeadline) {
  open_port();
  // Divisor 0x18 is 24, so the rate is 115200 / 24 = 4800; LCR 0x07 means 8 data and 2 stop bits.
  // With the start bit a character is 11 bits, 2292 us rounded up. Port 0x3F8 is the divisor while
  // LCR bit 7 is set, so that bit is cleared before data is sent.
  machine.outb(0x3F8 + 3, 0x80);
  machine.outb(0x3F8 + 0, 0x18);
  machine.outb(0x3F8 + 3, 0x07);
  machine.outb(0x3F8, 0xAA);
  machine.outb(0x3F8, 0xBB);  // held for one character time
  machine.halt_until(1'000'000);
  EXPECT_EQ(clock.now_us(), 2292u);
  EXPECT_GT(line.polls, 0) << "sources are polled at waiting points";
  // The last byte leaves at 4584: a wake only for a program that polls for the empty transmitter.
  machine.halt_until(4'000);
  EXPECT_EQ(clock.now_us(), 4'000u) << "woken for a moment nobody watches";
  // This look finds the transmitter busy and so makes its end an event: the next halt stops at 2 *
  // 2292 = 4584 instead of 5000.
  EXPECT_FALSE(machine.inb(0x3F8 + 5) & pc::Uart8250::kLsrTemt);
  machine.halt_until(5'000);
  EXPECT_EQ(clock.now_us(), 4584u) << "the last byte has left: the transmitter is empty";
  EXPECT_TRUE(machine.inb(0x3F8 + 5) & pc::Uart8250::kLsrTemt);
  machine.halt_until(5'000);
  EXPECT_EQ(clock.now_us(), 5'000u);
  machine.sleep_until(9'000);
  EXPECT_EQ(clock.now_us(), 9'000u);
}

TEST_F(MachineTest, HaltEndsAtOnceWhenAnInterruptIsAlreadyWaiting) {
  open_port();
  line.incoming = {7};  // arrived while the program was busy, not yet taken in
  machine.halt_until(1'000'000);
  EXPECT_EQ(received, std::vector<uint8_t>{7});
  EXPECT_EQ(clock.now_us(), 0u) << "the halt waited on after the interrupt";
}

TEST_F(MachineTest, ADozeLetsTheLinesBytesComeAndTakesThemInAtItsEnd) {
  open_port();
  line.arrive_at(1'000, {1, 2});
  line.arrive_at(3'000, 3);
  machine.doze_until(5'000);
  EXPECT_EQ(clock.now_us(), 5'000u) << "a byte of the line ended the doze";
  EXPECT_EQ(received, (std::vector<uint8_t>{1, 2, 3}));

  // Other sources still end it (a scripted key); a halt ends at the line's next byte.
  struct KeyAt final : pc::EventSource {
    uint64_t at_us = 6'000;
    void poll() override {}
    uint64_t next_event_us() const override { return at_us; }
  } key;
  machine.add_source(key);
  line.arrive_at(7'000, 4);
  machine.doze_until(9'000);
  EXPECT_EQ(clock.now_us(), 6'000u);
  key.at_us = pc::kNever;
  machine.halt_until(9'000);
  EXPECT_EQ(clock.now_us(), 7'000u);
  EXPECT_EQ(received, (std::vector<uint8_t>{1, 2, 3, 4}));
  // The key is local to this body while the machine belongs to the fixture and outlasts it, so the
  // key is taken out first.
  machine.remove_source(key);
}

struct ChainLog {
  std::vector<int> order;
  pc::TerminationChain* chain;
  pc::FarProc saved;
  int id;
};

void chain_handler(void* data) {
  auto* h = static_cast<ChainLog*>(data);
  h->order.push_back(h->id);
  h->chain->register_handler(h->saved);  // hands on, as a module's handler must
}

TEST_F(MachineTest, ExitRunsTheChainOnceHandingOnAndThrowsTheCode) {
  std::vector<int> order;
  // The registered handler is read before the new one goes in, so a log keeps its predecessor:
  // second hands on to first.
  ChainLog first{{}, &machine.chain(), machine.chain().registered(), 1};
  machine.chain().register_handler({&chain_handler, &first});
  ChainLog second{{}, &machine.chain(), machine.chain().registered(), 2};
  machine.chain().register_handler({&chain_handler, &second});

  EXPECT_EQ(ExitCodeOf([&] { machine.exit(255); }), 255);
  EXPECT_EQ(second.order, std::vector<int>{2});
  EXPECT_EQ(first.order, std::vector<int>{1});
  EXPECT_EQ(machine.chain().exit_code(), 255);
  // A second exit still throws but runs no handler, so the two logs stay at one entry apiece.
  EXPECT_THROW(machine.exit(0), pc::ProgramExit);
  EXPECT_EQ(first.order.size() + second.order.size(), 2u) << "the chain runs once";
}

TEST_F(MachineTest, ANotedSignalEndsTheProgramAtTheNextWaitingPoint) {
  machine.note_signal(SIGTERM);
  EXPECT_EQ(ExitCodeOf([&] { machine.check_point(); }), 128 + SIGTERM);
}

TEST(VirtualClock, WaitingForEverThrowsInsteadOfHanging) {
  pc::VirtualClock clock;
  EXPECT_THROW(clock.wait_until(pc::kNever), std::logic_error);
}

}  // namespace
