#pragma once
#include <cstdint>

#include "pc/io_bus.h"

namespace pc {

// The master 8259 as the serial driver uses it: mask register at 0x21, non-specific end of
// interrupt (0x20) at 0x20. Edge-triggered like the PC's: a rising request line sets its
// request bit; an interrupt in service holds back itself and every lower priority until EOI.
class Pic8259 final : public IoDevice {
 public:
  static constexpr uint16_t kCommandPort = 0x20;
  static constexpr uint16_t kMaskPort = 0x21;
  static constexpr uint8_t kVectorBase = 0x08;  // IRQ n arrives on vector 8 + n
  static constexpr uint8_t kPowerOnMask = 0xB8;

  uint8_t read(uint16_t offset) override;
  void write(uint16_t offset, uint8_t value) override;

  // A device drives its request line.
  void set_line(int irq, bool high);
  // Highest-priority request that is unmasked and not held back, or -1.
  int pending() const;
  // The CPU takes the interrupt: request bit off, in-service bit on.
  void acknowledge(int irq);

  uint8_t mask() const { return imr_; }
  uint8_t in_service() const { return isr_; }

 private:
  uint8_t imr_ = kPowerOnMask;
  uint8_t irr_ = 0;
  uint8_t isr_ = 0;
  uint8_t lines_ = 0;
};

}  // namespace pc
