#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/clock.h"

struct epoll_event;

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

// Work of its own done just before every wait, after the participant's, with no descriptor to
// add: the browser view hands over the picture there. It may shorten the wait as before_wait does.
class WaitHook {
 public:
  virtual ~WaitHook() = default;
  // Returns the time to block until, `until_us` or earlier.
  virtual uint64_t before_wait(uint64_t now_us, uint64_t until_us) = 0;
};

// The real clock, and the program's one wait for the world. Its wait returns at the deadline to
// the microsecond, or at once when a serial line's descriptor has input, a watched descriptor (the
// terminal's keys, the network doors' sockets) is ready, wake() is called (a signal) or the
// participant's descriptor has input. A doze is the same wait without the serial lines. It sleeps
// in the kernel meanwhile: no polling, no threads. The descriptors stay registered with the
// kernel between waits (epoll), so that a wait costs little more than the sleep. Made in the main
// flow: that thread's timed waits, its own and any other, end at their deadline instead of the
// kernel's grouping slack.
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
  // From the main flow only.
  void add_hook(WaitHook* hook);
  void remove_hook(WaitHook* hook);

  // A serial line's descriptor, read by the line itself in the main flow. From the main flow only.
  void watch_line(int fd);
  void unwatch_line(int fd);
  // What the waits saw on a watched descriptor since the last call, as poll()'s revents:
  // POLLIN too after a doze, which did not look, and always for one not watched. 0 for
  // nothing, so that the line need not read.
  short take_line_events(int fd);

  // A descriptor that the main flow reads when it is ready: `ready` runs in the wait (or a look)
  // that saw it, in the main flow, with what was seen as poll()'s revents (POLLIN, POLLOUT,
  // POLLHUP, POLLERR). It takes in or notes what is there and returns; it may change what its
  // descriptor is watched for, but must not watch or unwatch. Readiness is level-triggered: what
  // the call leaves unread ends the next wait at once.
  using ReadyCall = std::function<void(short revents)>;
  // `events`: POLLIN, POLLOUT or both; 0 registers it without watching (see watch_for). False
  // (errno set) when the kernel cannot watch this kind of descriptor (a regular file): the
  // caller then reads it at every look. From the main flow only, as are the two below.
  bool watch(int fd, short events, ReadyCall ready);
  // What to watch it for from now. 0 takes it out of the wait altogether, hang-ups and errors
  // too, for a descriptor whose input is to stay where it is for a while.
  void watch_for(int fd, short events);
  void unwatch(int fd);
  // Runs the ready calls for what the watched descriptors have now, without waiting: for the
  // points where the program looks for input (a key check), so that a stretch of work with no
  // wait still sees it. Cheap when a wait or a look has just ended: at most one look a kLookUs.
  // Returns the time it looked at, as now_us() would have: the caller need not read it again.
  static constexpr uint64_t kLookUs = 1'000;
  uint64_t look();

 private:
  void wait(uint64_t deadline_us, bool lines_end_it);
  void follow_participant_fd();
  bool register_watch(int fd, short events, uint64_t id);
  void forget_watch(int fd, short events);
  void run_ready_calls(const epoll_event* events, int count);

  struct Line {
    int fd;
    short events;  // seen, not yet taken
  };

  int wake_fd_ = -1;  // an eventfd
  // Two sets: everything, and everything but the lines (for a doze).
  int all_fd_ = -1, quiet_fd_ = -1;
  WaitParticipant* participant_ = nullptr;
  int participant_fd_ = -1;  // as registered in both sets
  std::vector<WaitHook*> hooks_;
  std::vector<Line> lines_;

  struct Watch {
    int fd;
    short events;  // as registered with the kernel; 0: not in the sets
    uint64_t id;   // epoll's tag for it, never an fd and never used twice
    ReadyCall ready;
  };
  std::vector<Watch> watches_;
  uint64_t next_watch_id_;
  uint64_t looked_ns_ = 0;  // when a wait or a look last ended
};

}  // namespace host
