/*
 * Jumps time straight to the deadline; one already past leaves it unchanged, never turning it
 * back.
 */
#include <stdexcept>

#include "pc/virtual_clock.h"

namespace pc {

void VirtualClock::wait_until(uint64_t deadline_us) {
  if (deadline_us == kNever) throw std::logic_error("virtual clock: waiting for ever with nothing scheduled");
  if (deadline_us > now_us_) now_us_ = deadline_us;
}

}  // namespace pc
