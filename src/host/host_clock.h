#pragma once
#include <cstdint>
#include <vector>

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

// The real clock. Its wait returns at the deadline to the microsecond, or at once when a
// serial line's descriptor has input, a host thread calls wake() (a key from the terminal, a
// signal) or the participant's descriptor has input. A doze is the same wait without the
// serial lines. It sleeps in the kernel meanwhile: no polling. The descriptors stay registered
// with the kernel between waits (epoll), so that a wait costs little more than the sleep. Made
// in the main flow: that thread's timed waits, its own and any other, end at their deadline
// instead of the kernel's grouping slack.
class HostClock final : public pc::Clock {
 public:
  HostClock();
  ~HostClock() override;
  HostClock(const HostClock&) = delete;
  HostClock& operator=(const HostClock&) = delete;

  uint64_t now_us() const override;
  // From the main flow only.
  void wait_until(uint64_t deadline_us) override;
  void doze_until(uint64_t deadline_us) override;
  // Thread-safe and async-signal-safe. A wake with no wait under way ends the next one at once.
  void wake();

  // The window joins the wait while it is open; nullptr leaves it. From the main flow only.
  void set_participant(WaitParticipant* participant);

  // A serial line's descriptor, read by the line itself in the main flow. From the main flow only.
  void watch_line(int fd);
  void unwatch_line(int fd);
  // What the waits saw on a watched descriptor since the last call, as poll()'s revents:
  // POLLIN too after a doze, which did not look, and always for one not watched. 0 for
  // nothing, so that the line need not read.
  short take_line_events(int fd);

 private:
  void wait(uint64_t deadline_us, bool lines_end_it);
  void follow_participant_fd();

  struct Line {
    int fd;
    short events;  // seen, not yet taken
  };

  int wake_fd_ = -1;  // an eventfd
  // Two sets: everything, and everything but the lines (for a doze).
  int all_fd_ = -1, quiet_fd_ = -1;
  WaitParticipant* participant_ = nullptr;
  int participant_fd_ = -1;  // as registered in both sets
  std::vector<Line> lines_;
};

}  // namespace host
