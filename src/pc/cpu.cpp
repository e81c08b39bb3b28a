/*
 * Calls a vector's handler synchronously, then restores the saved interrupt flag whatever the
 * handler did to it.
 */
#include "pc/cpu.h"

namespace pc {

void Cpu::interrupt(uint8_t number) {
  const bool was_enabled = interrupts_enabled_;
  interrupts_enabled_ = false;
  if (const FarProc handler = vectors_[number]) handler();
  interrupts_enabled_ = was_enabled;
}

}  // namespace pc
