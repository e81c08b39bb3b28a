#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint64_t kNever = UINT64_MAX;

// Monotonic time and the one wait primitive. Injected wherever time matters (tones, waits,
// reply time limits, line pacing), so that tests can run a ten-second tone in no time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t now_us() const = 0;
  // Whether the time has come to the moment: now_us() >= moment_us, where a clock may know it
  // without reading the time.
  virtual bool reached(uint64_t moment_us) const { return now_us() >= moment_us; }
  // Returns at the deadline, or earlier when a host event (a received byte, a key, a window
  // event) arrives. Callers loop; an early return is never an error.
  virtual void wait_until(uint64_t deadline_us) = 0;
  // The same wait, except that received serial bytes do not end it: for bytes known to be on
  // their way, taken all at once when it ends. Keys and window events still end it.
  virtual void doze_until(uint64_t deadline_us) { wait_until(deadline_us); }
  // True for a clock whose time moves only when the program waits (a test's): nothing outside
  // runs meanwhile, so the program never needs to run ahead of it.
  virtual bool moves_only_in_waits() const { return false; }
};

}  // namespace pc
