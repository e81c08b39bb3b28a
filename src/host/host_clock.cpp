#include "host/host_clock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>

namespace host {
namespace {

uint64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(t.tv_nsec);
}

// The kernel lets a timed wait run on by the thread's timer slack (50 us by default, far more
// in some containers) to group wake-ups; the line's pacing wants the deadline itself.
void keep_timers_exact() {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

}  // namespace

HostClock::HostClock() : wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (wake_fd_ < 0) throw std::system_error(errno, std::generic_category(), "the clock's wake descriptor");
  keep_timers_exact();
}

HostClock::~HostClock() {
  ::close(wake_fd_);
}

uint64_t HostClock::now_us() const {
  return now_ns() / 1000;
}

void HostClock::wait_until(uint64_t deadline_us) {
  uint64_t until_us = deadline_us;
  if (participant_) until_us = participant_->before_wait(now_us(), deadline_us);

  timespec timeout{};
  timespec* timeout_or_none = nullptr;
  if (until_us != pc::kNever) {
    const uint64_t now = now_ns(), until = until_us * 1000;
    if (until <= now) return;
    const uint64_t span = until - now;
    timeout = {static_cast<time_t>(span / 1'000'000'000u), static_cast<long>(span % 1'000'000'000u)};
    timeout_or_none = &timeout;
  }
  pollfd fds[2] = {{wake_fd_, POLLIN, 0}, {participant_ ? participant_->wake_fd() : -1, POLLIN, 0}};
  const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
  const int ready = ::ppoll(fds, count, timeout_or_none, nullptr);
  if (ready > 0 && (fds[0].revents & POLLIN)) {
    uint64_t wakes = 0;
    if (::read(wake_fd_, &wakes, sizeof wakes) < 0) {
      // Another wait took it first: nothing is lost, the wake has done its work.
    }
  }
  if (participant_) participant_->after_wait(ready > 0 && count == 2 && fds[1].revents != 0);
}

void HostClock::wake() {
  const uint64_t one = 1;
  // Only a counter at its limit refuses a write, and then a wake is already pending.
  while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace host
