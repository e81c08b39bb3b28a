#pragma once
#include <array>
#include <cstdint>

#include "pc/far_proc.h"
#include "pc/machine.h"

namespace mp::link {

// The interrupt-driven driver for one 8250 UART, through inb/outb only. Its state is private;
// the receive handler is the only writer of the ring and its head, SerialReadByte the only
// writer of the tail.
class SerialDriver {
 public:
  static constexpr int kRingSlots = 2049;

  explicit SerialDriver(pc::Machine& machine);

  void SerialInit();
  void SerialOpen(int8_t port_index, int8_t baud_index, int8_t parity_index, int8_t data_bits_index,
                  int8_t stop_bits_index);
  void SerialClose();
  void SerialSendByte(uint8_t value);
  bool SerialDataReady() const;
  uint8_t SerialReadByte();

  // Step 2 of SerialSendByte alone: returns once THRE is set (at once on a closed link), so
  // that the CAT exchange can discard stale bytes at the last moment before a byte goes out.
  void WaitTransmitterReady();
  // Returns once the last byte written has left the transmitter (at once on a closed link).
  void WaitTransmitterEmpty();
  // Drops every unread byte (the CAT exchange discards stale bytes before a command).
  void DiscardUnread();
  bool IsOpen() const { return ActivePortBase != 0; }
  // The time one character takes at the line setting last programmed, in microseconds.
  uint64_t CharTimeUs() const { return ActiveCharTimeUs; }
  uint16_t PortBase(int port_index) const { return PortBaseTable[static_cast<size_t>(port_index)]; }

 private:
  void SerialDrain();
  void WaitLineStatus(uint8_t bits);
  static void SerialReceiveInterrupt(void* self);
  static void SerialExitHandler(void* self);

  pc::Machine& machine_;
  uint16_t ActivePortBase = 0;
  int8_t ActivePortIndex = 0;
  pc::FarProc SavedReceiveVector{};
  pc::FarProc SavedExitHandler{};
  std::array<uint16_t, 6> PortBaseTable{};
  std::array<uint8_t, kRingSlots> ReceiveRing{};
  volatile uint16_t RingHead = 0;
  volatile uint16_t RingTail = 0;
  uint64_t ActiveCharTimeUs = 0;
};

}  // namespace mp::link

