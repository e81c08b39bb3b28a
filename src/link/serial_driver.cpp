/*
 * Runs a UART through port reads and writes, with received bytes arriving by interrupt. SerialInit
 * copies the port bases and joins the exit chain, so it has to run before SerialOpen, which
 * returns early for a base of 0. SerialOpen programs the chip and hooks the vector. From then on
 * SerialReceiveInterrupt fills ReceiveRing at RingHead while SerialReadByte empties it at
 * RingTail. Sending is polled: it waits on the line status register and uses no interrupt. A
 * nonzero ActivePortBase marks the link as open, and SerialClose undoes the setup.
 */
#include "link/serial_driver.h"

#include <algorithm>

#include "pc/bios_data_area.h"
#include "pc/serial_line.h"

namespace mp::link {

namespace {

// UART registers, by offset from the port's base address.
constexpr uint16_t kRbrThrDll = 0, kIerDlm = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6;
constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kMcrOpen = 0x0B;     // DTR, RTS, OUT2
constexpr uint8_t kIerReceive = 0x01;  // received data only
constexpr uint8_t kIirNothingPending = 0x01;
constexpr uint8_t kLsrThre = 0x20, kLsrTemt = 0x40;

// The master 8259.
constexpr uint16_t kPicCommand = 0x20, kPicMask = 0x21;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint8_t kIrq3And4 = 0x18;

constexpr uint16_t kBiosSegment = pc::BiosDataArea::kSegment;
constexpr std::array<uint16_t, 6> BiosWordOffsetTable = pc::kComWordOffsets;

// Each divisor is 115200 divided by the baud rate: 0x000C is 12, which gives 9600, and 0x0417 is
// 1047, which gives 110.
constexpr std::array<uint16_t, 12> BaudDivisorTable = {0x0417, 0x0300, 0x0180, 0x00C0, 0x0060, 0x0030,
                                                       0x0018, 0x000C, 0x0006, 0x0003, 0x0002, 0x0001};
// Space, odd, mark, even, none, none.
constexpr std::array<uint8_t, 6> ParityBitsTable = {0x38, 0x08, 0x28, 0x18, 0x00, 0x00};
constexpr std::array<uint8_t, 4> DataBitsTable = {0x00, 0x01, 0x02, 0x03};
constexpr std::array<uint8_t, 2> StopBitsTable = {0x00, 0x04};
// Hardware interrupt n of the master 8259 arrives at vector 8 + n, so 0x0C is IRQ 4 and 0x0B is
// IRQ 3. The masks in the next table clear the matching bit, 0xEF for bit 4 and 0xF7 for bit 3, so
// the two tables must stay in step.
constexpr std::array<uint8_t, 6> IrqVectorTable = {0x0C, 0x0B, 0x0C, 0x0B, 0x0C, 0x0B};
constexpr std::array<uint16_t, 6> IrqMaskTable = {0x00EF, 0x00F7, 0x00EF, 0x00F7, 0x00EF, 0x00F7};

constexpr uint16_t kLastSlot = SerialDriver::kRingSlots - 1;

// Wraps by comparison because 2049 is not a power of two: slot 2048 is followed by 0.
uint16_t NextSlot(uint16_t slot) {
  return slot == kLastSlot ? uint16_t{0} : static_cast<uint16_t>(slot + 1);
}

uint16_t At(uint16_t base, uint16_t offset) {
  return static_cast<uint16_t>(base + offset);
}

template <typename Table>
auto Entry(const Table& table, int index) {
  return table[static_cast<size_t>(index)];
}

// One character's time on the line for a divisor and a line-control value.
uint64_t LineCharTimeUs(uint16_t divisor, uint8_t lcr) {
  // Works back from the register values. Divisor 24 with line control 0x07 gives 4800 baud, 5 + 3
  // = 8 data bits, no parity and 2 stop bits.
  pc::LineSettings s;
  s.baud = 115200u / divisor;
  s.data_bits = static_cast<uint8_t>(5 + (lcr & 0x03));
  s.parity = (lcr & 0x08) ? pc::Parity::Odd : pc::Parity::None;  // any parity adds one bit
  s.stop_bits = (lcr & 0x04) ? 2 : 1;
  return s.char_time_us();
}

}  // namespace

SerialDriver::SerialDriver(pc::Machine& machine) : machine_(machine) {}

void SerialDriver::SerialInit() {
  for (size_t i = 0; i < PortBaseTable.size(); ++i) {
    PortBaseTable[i] = machine_.bios().read_word(kBiosSegment, BiosWordOffsetTable[i]);
  }
  ActivePortBase = 0;
  RingTail = 0;
  RingHead = RingTail;
  // The earlier handler is saved before ours replaces it, so that SerialExitHandler can put it
  // back.
  SavedExitHandler = machine_.chain().registered();
  machine_.chain().register_handler(pc::FarProc{&SerialExitHandler, this});
}

void SerialDriver::SerialOpen(int8_t port_index, int8_t baud_index, int8_t parity_index,
                              int8_t data_bits_index, int8_t stop_bits_index) {
  // No UART at this port: the link stays closed, and nothing is programmed at address 0.
  if (Entry(PortBaseTable, port_index) == 0) return;

  RingTail = 0;
  RingHead = 0;
  ReceiveRing.fill(0);
  ActivePortBase = Entry(PortBaseTable, port_index);
  ActivePortIndex = port_index;
  // Clears interrupts left pending on the chip. It reads through ActivePortBase, which therefore
  // has to be set first.
  SerialDrain();
  const uint8_t vector = Entry(IrqVectorTable, port_index);
  SavedReceiveVector = machine_.cpu().vector(vector);
  machine_.cpu().set_vector(vector, pc::FarProc{&SerialReceiveInterrupt, this});
  // Interrupts stay off while the chip is half programmed, and come back on once the divisor, line
  // control and 8259 mask are all in place.
  machine_.cpu().disable_interrupts();
  const uint16_t divisor = Entry(BaudDivisorTable, baud_index);
  const uint8_t lcr =
      static_cast<uint8_t>(Entry(ParityBitsTable, parity_index) | Entry(DataBitsTable, data_bits_index) |
                           Entry(StopBitsTable, stop_bits_index));
  // With DLAB set, offsets 0 and 1 reach the divisor latch instead of the data and interrupt
  // enable registers. Writing the line-control value below clears DLAB again, which must happen
  // before the interrupt enable write or that value would land in the divisor's high byte.
  machine_.outb(At(ActivePortBase, kLcr), kLcrDlab);
  machine_.outb(At(ActivePortBase, kIerDlm), static_cast<uint8_t>(divisor >> 8));
  machine_.outb(At(ActivePortBase, kRbrThrDll), static_cast<uint8_t>(divisor & 0xFF));
  machine_.outb(At(ActivePortBase, kLcr), lcr);
  // On a PC, OUT2 gates the UART's interrupt line to the 8259, so without it no receive interrupt
  // would arrive.
  machine_.outb(At(ActivePortBase, kMcr), kMcrOpen);
  machine_.outb(At(ActivePortBase, kIerDlm), kIerReceive);
  // Read, change and write back, so that the other devices' mask bits survive: 0xB8 with 0xEF
  // becomes 0xA8, which opens IRQ 4 alone.
  const uint8_t mask = machine_.inb(kPicMask);
  machine_.outb(kPicMask, static_cast<uint8_t>(mask & Entry(IrqMaskTable, port_index)));
  machine_.cpu().enable_interrupts();
  ActiveCharTimeUs = LineCharTimeUs(divisor, lcr);
}

void SerialDriver::SerialClose() {
  if (ActivePortBase == 0) return;
  // A byte already in the transmitter leaves first: the radio never gets half a byte.
  WaitTransmitterEmpty();
  machine_.cpu().disable_interrupts();
  machine_.outb(At(ActivePortBase, kMcr), 0x00);
  const uint8_t mask = machine_.inb(kPicMask);
  // Masks IRQ 3 and IRQ 4 together, whichever of them the port used.
  machine_.outb(kPicMask, static_cast<uint8_t>(mask | kIrq3And4));
  machine_.outb(At(ActivePortBase, kIerDlm), 0x00);
  // Has to come before ActivePortBase is zeroed, since the drain addresses the chip through it.
  SerialDrain();
  ActivePortBase = 0;
  // Restored with interrupts still off, and after the UART has been silenced, so that no receive
  // interrupt meets a half-finished change.
  machine_.cpu().set_vector(Entry(IrqVectorTable, ActivePortIndex), SavedReceiveVector);
  machine_.cpu().enable_interrupts();
}

void SerialDriver::SerialDrain() {
  // Bit 0 of the identification register is 0 while an interrupt is pending. Reading the line
  // status, modem status and data registers clears their causes, and the loop repeats until the
  // chip reports nothing more. Bytes read here are dropped.
  while ((machine_.inb(At(ActivePortBase, kIir)) & kIirNothingPending) == 0) {
    machine_.inb(At(ActivePortBase, kLsr));
    machine_.inb(At(ActivePortBase, kMsr));
    machine_.inb(At(ActivePortBase, kRbrThrDll));
    machine_.outb(kPicCommand, kEndOfInterrupt);
  }
}

void SerialDriver::SerialReceiveInterrupt(void* self) {
  SerialDriver& d = *static_cast<SerialDriver*>(self);
  const uint16_t head = d.RingHead;
  // The byte is stored before RingHead moves, so a reader that sees the new head finds the slot
  // already filled. Reading the data register also clears the UART's receive interrupt.
  d.ReceiveRing[head] = d.machine_.inb(At(d.ActivePortBase, kRbrThrDll));
  const uint16_t next = NextSlot(head);
  // Ring full: the byte stays in the free slot, unreadable, and the next arrival overwrites it.
  if (next != d.RingTail) d.RingHead = next;
  // Needed on the ring-full path too: without it the 8259 would hold back further interrupts of
  // this and lower priority.
  d.machine_.outb(kPicCommand, kEndOfInterrupt);
}

void SerialDriver::SerialExitHandler(void* self) {
  SerialDriver& d = *static_cast<SerialDriver*>(self);
  // Closing first gives the receive vector back before the exit chain moves on; on a link that is
  // already closed it does nothing.
  d.SerialClose();
  d.machine_.chain().register_handler(d.SavedExitHandler);
}

void SerialDriver::WaitLineStatus(uint8_t bits) {
  if (ActivePortBase == 0) return;
  // The bits set within a character time or two; halting lets the clock run there (and
  // interrupts in).
  const uint64_t step_us = std::max<uint64_t>(ActiveCharTimeUs, 1);
  // Waits until all requested bits are set. The step is at least 1 microsecond, so the deadline
  // lies ahead even when no character time is known.
  while ((machine_.inb(At(ActivePortBase, kLsr)) & bits) != bits) {
    machine_.halt_until(machine_.clock().now_us() + step_us);
  }
}

void SerialDriver::WaitTransmitterReady() { WaitLineStatus(kLsrThre); }

void SerialDriver::WaitTransmitterEmpty() { WaitLineStatus(kLsrTemt); }

// On a closed link the byte is dropped. Otherwise it waits for THRE, not TEMT, so the next byte
// can be queued while the previous one is still shifting out.
void SerialDriver::SerialSendByte(uint8_t value) {
  if (ActivePortBase == 0) return;
  WaitTransmitterReady();
  machine_.outb(At(ActivePortBase, kRbrThrDll), value);
}

bool SerialDriver::SerialDataReady() const {
  // Equal indices mean empty, which is why one slot must stay free: 2049 slots hold at most 2048
  // unread bytes.
  return RingTail != RingHead;
}

// Call it after SerialDataReady has returned true. There is no check here, and on an empty ring it
// would return an old slot and step the tail past the head.
uint8_t SerialDriver::SerialReadByte() {
  const uint16_t tail = RingTail;
  const uint8_t value = ReceiveRing[tail];
  RingTail = NextSlot(tail);
  return value;
}

void SerialDriver::DiscardUnread() {
  // Moves the tail up to the head; the old bytes stay in the array until they are overwritten.
  RingTail = RingHead;
}

}  // namespace mp::link
