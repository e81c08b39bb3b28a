#pragma once
#include <array>
#include <cstdint>

#include "pc/far_proc.h"

namespace pc {

// What the program sees of the processor: the interrupt flag and the interrupt vectors.
class Cpu {
 public:
  void disable_interrupts() { interrupts_enabled_ = false; }
  void enable_interrupts() { interrupts_enabled_ = true; }
  bool interrupts_enabled() const { return interrupts_enabled_; }

  FarProc vector(uint8_t number) const { return vectors_[number]; }
  void set_vector(uint8_t number, FarProc handler) { vectors_[number] = handler; }

  // Enters the handler on a vector as the hardware does: interrupts off for its run, the
  // interrupt flag as it was afterwards (IRET). A vector with no handler is an IRET.
  void interrupt(uint8_t number);

 private:
  bool interrupts_enabled_ = true;
  std::array<FarProc, 256> vectors_{};
};

}  // namespace pc
