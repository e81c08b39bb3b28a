#pragma once
#include <cstdint>
#include <functional>

#include "pc/clock.h"

namespace pc {

// The program's time, which may run ahead of the world's while the program waits only on the
// machine's own devices (the transmitter between a command's bytes): nothing outside can see
// those moments, so they pass without a sleep. Every wait for the world meets the world's time
// again, and first lets the lines hand on what they hold (before_meeting).
class RunAheadClock final : public Clock {
 public:
  // How far ahead the program may run: one command of six bytes at 4800 baud, 8N2 (the probe
  // with its zero byte, 13.8 ms); a five-byte command takes 11.5 ms.
  static constexpr uint64_t kBoundUs = 14'000;

  RunAheadClock(Clock& world, std::function<void()> before_meeting)
      : world_(world), before_meeting_(std::move(before_meeting)) {}

  uint64_t now_us() const override;
  // A moment the program has run ahead to needs no look at the world's time.
  bool reached(uint64_t moment_us) const override {
    return ahead_to_us_ >= moment_us || world_.now_us() >= moment_us;
  }
  void wait_until(uint64_t deadline_us) override;
  void doze_until(uint64_t deadline_us) override;
  bool moves_only_in_waits() const override { return world_.moves_only_in_waits(); }

  // Moves the program's time on to the moment without a wait for the world; false when that
  // is beyond the bound (the caller then waits). On a clock that moves only in waits, waits.
  bool run_ahead_to(uint64_t moment_us);
  // How far the program's time is ahead of the world's.
  uint64_t ahead_us() const;

 private:
  Clock& world_;
  std::function<void()> before_meeting_;
  uint64_t ahead_to_us_ = 0;
};

}  // namespace pc
