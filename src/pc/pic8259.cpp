#include "pc/pic8259.h"

#include <bit>

namespace pc {

uint8_t Pic8259::read(uint16_t offset) {
  // The command port reads the request register, as after reset (OCW3 not modelled).
  return offset == 1 ? imr_ : irr_;
}

void Pic8259::write(uint16_t offset, uint8_t value) {
  if (offset == 1) {
    imr_ = value;
    return;
  }
  if (value == 0x20) {  // non-specific EOI: the highest-priority interrupt in service ends
    for (int irq = 0; irq < 8; ++irq) {
      if (isr_ & (1u << irq)) {
        isr_ = static_cast<uint8_t>(isr_ & ~(1u << irq));
        break;
      }
    }
  }
}

void Pic8259::set_line(int irq, bool high) {
  const uint8_t bit = static_cast<uint8_t>(1u << irq);
  if (high && !(lines_ & bit)) irr_ |= bit;  // edge-triggered
  if (high) {
    lines_ |= bit;
  } else {
    lines_ = static_cast<uint8_t>(lines_ & ~bit);
    irr_ = static_cast<uint8_t>(irr_ & ~bit);  // a request withdrawn before it was taken is gone
  }
}

int Pic8259::pending() const {
  // Asked after every port access, mostly with nothing requested.
  const unsigned requests = static_cast<unsigned>(irr_ & ~imr_) & 0xFFu;
  if (requests == 0) return -1;
  const int irq = std::countr_zero(requests);
  // One in service holds back itself and every lower priority.
  return (isr_ & ((2u << irq) - 1)) != 0 ? -1 : irq;
}

void Pic8259::acknowledge(int irq) {
  const uint8_t bit = static_cast<uint8_t>(1u << irq);
  irr_ = static_cast<uint8_t>(irr_ & ~bit);
  isr_ |= bit;
}

}  // namespace pc
