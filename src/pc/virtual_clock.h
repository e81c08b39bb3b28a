#pragma once
#include <cstdint>

#include "pc/clock.h"

namespace pc {

// Time moves only when the program waits, and then straight to the deadline.
class VirtualClock final : public Clock {
 public:
  uint64_t now_us() const override { return now_us_; }
  // Waiting for ever with nothing scheduled would hang a test: throws std::logic_error instead.
  void wait_until(uint64_t deadline_us) override;
  void advance_us(uint64_t delta_us) { now_us_ += delta_us; }
  bool moves_only_in_waits() const override { return true; }

 private:
  uint64_t now_us_ = 0;
};

}  // namespace pc
