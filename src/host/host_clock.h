#pragma once
#include <cstdint>

#include "pc/clock.h"

namespace host {

// What a window adds to the clock's wait: its display connection, whose input ends the wait,
// and work of its own (showing the picture) done while the main flow has time to spare.
class WaitParticipant {
 public:
  virtual ~WaitParticipant() = default;
  // A descriptor that ends the wait when it has input; -1 for none.
  virtual int wake_fd() const = 0;
  // Just before the wait blocks until `deadline_us` (pc::kNever: no deadline). May do work
  // that fits before it; returns the time to block until, which may be earlier. A time not
  // after `now_us` means "do not block": something is already there to be taken in.
  virtual uint64_t before_wait(uint64_t now_us, uint64_t deadline_us) = 0;
  // After the wait: whether wake_fd() had input.
  virtual void after_wait(bool fd_ready) = 0;
};

// The real clock. Its wait returns at the deadline to the microsecond, or at once when a host
// thread calls wake() (a byte read from a serial device, a key from the terminal, a signal)
// or the participant's descriptor has input. It sleeps in the kernel meanwhile: no polling.
// Made in the main flow: that thread's timed waits, its own and any other, end at their
// deadline instead of the kernel's grouping slack.
class HostClock final : public pc::Clock {
 public:
  HostClock();
  ~HostClock() override;
  HostClock(const HostClock&) = delete;
  HostClock& operator=(const HostClock&) = delete;

  uint64_t now_us() const override;
  // From the main flow only.
  void wait_until(uint64_t deadline_us) override;
  // Thread-safe and async-signal-safe. A wake with no wait under way ends the next one at once.
  void wake();

  // The window joins the wait while it is open; nullptr leaves it. From the main flow only.
  void set_participant(WaitParticipant* participant) { participant_ = participant; }

 private:
  int wake_fd_ = -1;  // an eventfd
  WaitParticipant* participant_ = nullptr;
};

}  // namespace host
