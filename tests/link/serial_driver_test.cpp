/*
 * Drives the serial driver against an emulated PC and checks what it leaves behind: the exact port
 * accesses, the interrupt vector, the PIC mask, the bytes on the line and the virtual time spent.
 * Tests that need a machine of their own build it locally, and the others share the fixture's rig.
 * Access recording is switched on after SerialInit, so a recorded list starts with the call under
 * test. Received bytes go from the scripted line through the UART and the interrupt handler into
 * the driver's ring, and are read back from there or through the CAT exchange.
 */
#include <gtest/gtest.h>

#include "pc/virtual_clock.h"
#include "link_fixture.h"

namespace {

using pc::PortAccess;
using Kind = PortAccess::Kind;

// Takes ints because b + 2 on a uint16_t promotes to int, which the braces would refuse to narrow
// without the casts.
PortAccess In(int port, int value) {
  return {Kind::In, static_cast<uint16_t>(port), static_cast<uint8_t>(value)};
}
PortAccess Out(int port, int value) {
  return {Kind::Out, static_cast<uint16_t>(port), static_cast<uint8_t>(value)};
}

// Shared by the whole file, so a test that checks it must set it to zero first.
int outside_calls = 0;
void Outside(void*) {
  ++outside_calls;
}
const pc::FarProc kOutside{&Outside, nullptr};

// The vector is 0x08 plus the IRQ, and the open mask clears that IRQ's bit: IRQ 4 gives 0x0C and
// 0xB8 & ~0x10 = 0xA8, IRQ 3 gives 0x0B and 0xB8 & ~0x08 = 0xB0.
struct PortCase {
  int index;
  uint16_t base;
  uint8_t vector;
  uint8_t mask_open;  // the power-on mask 0xB8 with the port's IRQ let through
};

// Ports 1 to 6 by their BIOS words; odd ports on IRQ 4, even ones on IRQ 3.
const PortCase kPorts[] = {
    {0, 0x3F8, 0x0C, 0xA8}, {1, 0x2F8, 0x0B, 0xB0}, {2, 0x3E8, 0x0C, 0xA8},
    {3, 0x2E8, 0x0B, 0xB0}, {4, 0x5F8, 0x0C, 0xA8}, {5, 0x4F8, 0x0B, 0xB0},
};

struct SerialDriverTest : LinkFixture {};

TEST_F(SerialDriverTest, OpenAndCloseProgramEachPortInOrder) {
  for (const PortCase& p : kPorts) {
    SCOPED_TRACE(p.index);
    pc::VirtualClock c;
    pc::Machine m{c};
    ScriptLine line{c};
    m.install_uart(p.index, p.base, line);
    // A known handler in place beforehand lets the test tell that open replaces the vector and
    // close puts the old one back.
    m.cpu().set_vector(p.vector, kOutside);
    mp::link::SerialDriver d{m};
    d.SerialInit();
    m.bus().set_recording(true);

    d.SerialOpen(static_cast<int8_t>(p.index), 6, 4, 3, 1);
    const uint16_t b = p.base;
    // While bit 7 of the line control register (base + 3) is set, base + 0 and base + 1 hold the
    // baud divisor: 0x0018 = 24, and 115200 / 24 = 4800. Writing 0x07 clears that bit again and
    // selects 8 data bits and 2 stop bits. The PIC mask is opened last, after the UART is set up.
    EXPECT_EQ(m.bus().accesses(),
              (std::vector<PortAccess>{In(b + 2, 0x01), Out(b + 3, 0x80), Out(b + 1, 0x00), Out(b + 0, 0x18),
                                       Out(b + 3, 0x07), Out(b + 4, 0x0B), Out(b + 1, 0x01), In(0x21, 0xB8),
                                       Out(0x21, p.mask_open)}));
    EXPECT_NE(m.cpu().vector(p.vector), kOutside);
    EXPECT_TRUE(m.cpu().interrupts_enabled());
    EXPECT_TRUE(d.IsOpen());
    EXPECT_EQ(d.CharTimeUs(), kCharUs);
    EXPECT_EQ(line.settings, (pc::LineSettings{4800, 8, pc::Parity::None, 2}));
    EXPECT_TRUE(line.dtr && line.rts);

    m.bus().clear_accesses();
    d.SerialClose();
    // The line status reads 0x60, holding and shift registers both empty, so one read is enough
    // before the modem lines drop.
    EXPECT_EQ(m.bus().accesses(),
              (std::vector<PortAccess>{In(b + 5, 0x60), Out(b + 4, 0x00), In(0x21, p.mask_open), Out(0x21, 0xB8),
                                       Out(b + 1, 0x00), In(b + 2, 0x01)}));
    EXPECT_EQ(m.cpu().vector(p.vector), kOutside);
    EXPECT_EQ(m.pic().mask() & 0x18, 0x18);  // both IRQ 3 and IRQ 4, whichever was open
    EXPECT_TRUE(m.cpu().interrupts_enabled());
    EXPECT_FALSE(d.IsOpen());
    EXPECT_FALSE(line.is_open());
  }
}

TEST_F(SerialDriverTest, OpenDrainsAByteLeftInTheUart) {
  // Another program left the UART receiving: a byte sits latched in RBR.
  machine.outb(0x3FC, 0x0B);
  // The UART may now raise its interrupt, but the power-on mask 0xB8 has bit 4 set and holds IRQ 4
  // back, so no handler reads the byte before open does.
  machine.outb(0x3F9, 0x01);
  Deliver({0x5A});
  driver.SerialInit();
  machine.bus().set_recording(true);
  driver.SerialOpen(0, 6, 4, 3, 1);
  const std::vector<PortAccess>& a = machine.bus().accesses();
  ASSERT_GE(a.size(), 6u);
  EXPECT_EQ(a[0], In(0x3FA, 0x04));  // received data pending
  EXPECT_EQ(a[1].port, 0x3FD);
  EXPECT_EQ(a[2].port, 0x3FE);
  EXPECT_EQ(a[3], In(0x3F8, 0x5A));
  EXPECT_EQ(a[4], Out(0x20, 0x20));
  EXPECT_EQ(a[5], In(0x3FA, 0x01));
  // A waiting point gives an interrupt still pending its chance to run; the ring must stay empty,
  // as the drained byte is discarded, not queued.
  machine.check_point();
  EXPECT_FALSE(driver.SerialDataReady());
}

TEST_F(SerialDriverTest, ClosedLinkSendsAndTouchesNothing) {
  machine.cpu().set_vector(0x0C, kOutside);
  driver.SerialInit();
  // Run both before the first open and after a close, since the two closed states must behave
  // alike: no port access, nothing sent, the vector unchanged.
  auto closed_link_calls = [&] {
    machine.bus().set_recording(true);
    machine.bus().clear_accesses();
    driver.SerialSendByte(0x55);
    cat.SendCatCommand({0x00, 0x00, 0x00, 0x03, 0x10});
    driver.SerialClose();
    machine.bus().set_recording(false);
    EXPECT_TRUE(machine.bus().accesses().empty());
    EXPECT_TRUE(com1().sent.empty());
    EXPECT_EQ(machine.cpu().vector(0x0C), kOutside);
  };
  {
    SCOPED_TRACE("before open");
    closed_link_calls();
  }
  driver.SerialOpen(0, 6, 4, 3, 1);
  driver.SerialClose();
  {
    SCOPED_TRACE("after close");
    closed_link_calls();
  }
}

TEST_F(SerialDriverTest, PortWithoutUartStaysClosedAndUntouched) {
  pc::VirtualClock c;
  pc::Machine m{c};  // no UART anywhere: every BIOS word is 0
  mp::link::SerialDriver d{m};
  d.SerialInit();
  m.bus().set_recording(true);
  d.SerialOpen(1, 6, 4, 3, 1);
  EXPECT_FALSE(d.IsOpen());
  EXPECT_EQ(d.PortBase(1), 0);
  EXPECT_TRUE(m.bus().accesses().empty());
  // No vector was set on this machine, so it still tests as empty.
  EXPECT_FALSE(m.cpu().vector(0x0B));
  EXPECT_EQ(m.pic().mask(), pc::Pic8259::kPowerOnMask);
}

TEST_F(SerialDriverTest, PortTableFollowsTheBiosWords) {
  driver.SerialInit();
  for (const PortCase& p : kPorts) EXPECT_EQ(driver.PortBase(p.index), p.base) << p.index;
}

TEST_F(SerialDriverTest, EveryEndClosesOnceAndHandsTheChainOn) {
  struct End {
    const char* name;
    bool quit_closes_first;  // Q closes the link itself; a fatal error leaves it to the chain
    int code;
  };
  for (const End& e : {End{"quit", true, 0}, End{"fatal error", false, 1}}) {
    SCOPED_TRACE(e.name);
    pc::VirtualClock c;
    pc::Machine m{c};
    ScriptLine line{c};
    m.install_uart(0, 0x3F8, line);
    m.cpu().set_vector(0x0C, kOutside);
    int earlier_runs = 0;
    // Registered before the driver exists, so it counts whether the driver's own exit handler
    // passes control on to the one before it.
    m.chain().register_handler({[](void* n) { ++*static_cast<int*>(n); }, &earlier_runs});
    mp::link::SerialDriver d{m};
    d.SerialInit();
    d.SerialOpen(0, 6, 4, 3, 1);
    m.bus().set_recording(true);
    // On this path the link is already closed when the exit chain runs, so a second close there
    // must do nothing.
    if (e.quit_closes_first) d.SerialClose();
    EXPECT_THROW(m.exit(e.code), pc::ProgramExit);

    int mcr_drops = 0;
    // Each match adds one. Writing 0 to 0x3FC, the modem control register, is part of closing, so
    // the total shows how many times the port was really closed.
    for (const PortAccess& a : m.bus().accesses()) mcr_drops += a == Out(0x3FC, 0x00);
    EXPECT_EQ(mcr_drops, 1);
    EXPECT_EQ(earlier_runs, 1);
    EXPECT_EQ(m.cpu().vector(0x0C), kOutside);
    EXPECT_EQ(m.pic().mask() & 0x18, 0x18);
    EXPECT_FALSE(m.chain().registered());
    EXPECT_FALSE(line.is_open());
  }
}

TEST_F(SerialDriverTest, ReceivedBytesComeOutInOrderAcrossTheRingEnd) {
  machine.cpu().set_vector(0x0C, kOutside);
  outside_calls = 0;
  OpenCom1();
  // 2500 bytes in ten rounds: head and tail both pass slot 2048 on the way.
  std::vector<uint8_t> all, got;
  for (int round = 0; round < 10; ++round) {
    std::vector<uint8_t> chunk;
    for (int i = 0; i < 250; ++i) chunk.push_back(static_cast<uint8_t>(round * 31 + i * 7));
    all.insert(all.end(), chunk.begin(), chunk.end());
    // The bytes arrive 1000 us ahead of now, so the reply is still to come when the wait for it
    // begins. The ninth round carries the total from 2000 to 2250, past slot 2048.
    com1().arrive_at(clock.now_us() + 1000, chunk);
    const std::vector<uint8_t> reply = ToBytes(cat.ReceiveCatReply(250));
    got.insert(got.end(), reply.begin(), reply.end());
  }
  EXPECT_EQ(got, all);
  EXPECT_EQ(outside_calls, 0);  // the replaced handler is not chained to
}

TEST_F(SerialDriverTest, FullRingDropsTheNewestUntilOneIsRead) {
  OpenCom1();
  std::vector<uint8_t> burst;
  // The i / 256 term keeps the pattern from repeating every 256 bytes: burst[0] is 0 but
  // burst[2048] is 8, so a newest byte written over the oldest would be noticed.
  for (int i = 0; i < 2050; ++i) burst.push_back(static_cast<uint8_t>(i * 5 + i / 256));
  Deliver(burst);
  EXPECT_EQ(com1().taken, 2050u);  // the UART took them all; the ring keeps 2048
  EXPECT_EQ(driver.SerialReadByte(), burst[0]);
  Deliver({0xAA});
  Deliver({0xBB});  // full again: dropped

  // burst[0] has been read and burst[2048] and burst[2049] were dropped, which leaves 2047 bytes;
  // 0xAA took the one freed slot.
  std::vector<uint8_t> expected(burst.begin() + 1, burst.begin() + 2048);
  expected.push_back(0xAA);
  EXPECT_EQ(ReadAll(), expected);
  Deliver({0xCC});
  EXPECT_EQ(ReadAll(), std::vector<uint8_t>{0xCC});
}

TEST_F(SerialDriverTest, SendingWaitsForTheTransmitterAtTheLineRate) {
  OpenCom1();
  const uint64_t t0 = clock.now_us();
  cat.SendCatCommand({0x01, 0x02, 0x03, 0x04, 0x05});
  // The first byte goes straight on and the second waits in THR; each later one waits a
  // character time for THRE rather than overwrite the byte held there.
  EXPECT_EQ(clock.now_us(), t0 + 3 * kCharUs);
  // The fifth byte is still in THR when the call returns. It moves on at t0 + 4 * 2292 = t0 + 9168
  // us, one character time later.
  machine.sleep_until(clock.now_us() + kCharUs);
  EXPECT_EQ(com1().sent, (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x04, 0x05}));
}

}  // namespace
