#include "host/host_clock.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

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

void HostClock::wait_until(uint64_t deadline_us) { wait(deadline_us, true); }

void HostClock::doze_until(uint64_t deadline_us) { wait(deadline_us, false); }

void HostClock::wait(uint64_t deadline_us, bool lines_end_it) {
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
  fds_.clear();
  fds_.push_back({wake_fd_, POLLIN, 0});
  const int participant_fd = participant_ ? participant_->wake_fd() : -1;
  if (participant_fd >= 0) fds_.push_back({participant_fd, POLLIN, 0});
  const size_t first_line = fds_.size();
  if (lines_end_it) {
    for (const Line& line : lines_) fds_.push_back({line.fd, POLLIN, 0});
  }
  const int ready = ::ppoll(fds_.data(), fds_.size(), timeout_or_none, nullptr);
  if (ready > 0 && (fds_[0].revents & POLLIN)) {
    uint64_t wakes = 0;
    if (::read(wake_fd_, &wakes, sizeof wakes) < 0) {
      // Another wait took it first: nothing is lost, the wake has done its work.
    }
  }
  // A doze did not look at the lines: what came meanwhile is for them to read. Input that shows
  // only once the deadline has passed is left to the next wait, which finds it at once: as far
  // as the clock can tell it came at the deadline, and a caller that looks at its deadline
  // for what came before (the transmitter just empty) must not count it.
  const bool in_time = ready > 0 && (timeout_or_none == nullptr || now_ns() < until_us * 1000);
  for (size_t i = 0; i < lines_.size(); ++i) {
    const short seen = !lines_end_it ? short{POLLIN} : in_time ? fds_[first_line + i].revents : short{0};
    lines_[i].events = static_cast<short>(lines_[i].events | seen);
  }
  if (participant_) participant_->after_wait(ready > 0 && participant_fd >= 0 && fds_[1].revents != 0);
}

void HostClock::watch_line(int fd) {
  unwatch_line(fd);
  lines_.push_back({fd, POLLIN});  // what came before the first wait is there to read as well
}

void HostClock::unwatch_line(int fd) {
  std::erase_if(lines_, [fd](const Line& line) { return line.fd == fd; });
}

short HostClock::take_line_events(int fd) {
  for (Line& line : lines_) {
    if (line.fd == fd) return std::exchange(line.events, short{0});
  }
  return 0;
}

void HostClock::wake() {
  const uint64_t one = 1;
  // Only a counter at its limit refuses a write, and then a wake is already pending.
  while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace host
