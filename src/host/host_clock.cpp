#include "host/host_clock.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <initializer_list>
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

// Watches the descriptor's input in the set. The lines are told epoll's bits as poll()'s,
// which are the same on Linux.
static_assert(EPOLLIN == POLLIN && EPOLLOUT == POLLOUT && EPOLLHUP == POLLHUP && EPOLLERR == POLLERR);
bool add(int set_fd, int fd) {
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = fd;
  return ::epoll_ctl(set_fd, EPOLL_CTL_ADD, fd, &event) == 0;
}

// A watched descriptor's tag in the sets: above every fd, so that the two never meet.
constexpr uint64_t kFirstWatchId = uint64_t{1} << 32;
constexpr int kEventsAWait = 32;

epoll_event watch_event(short events, uint64_t id) {
  epoll_event event{};
  event.events = static_cast<uint32_t>(events);
  event.data.u64 = id;
  return event;
}

}  // namespace

HostClock::HostClock()
    : wake_fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      all_fd_(::epoll_create1(EPOLL_CLOEXEC)),
      quiet_fd_(::epoll_create1(EPOLL_CLOEXEC)),
      next_watch_id_(kFirstWatchId) {
  if (wake_fd_ < 0 || all_fd_ < 0 || quiet_fd_ < 0 || !add(all_fd_, wake_fd_) || !add(quiet_fd_, wake_fd_)) {
    const int err = errno;
    for (const int fd : {wake_fd_, all_fd_, quiet_fd_}) {
      if (fd >= 0) ::close(fd);
    }
    throw std::system_error(err, std::generic_category(), "the clock's wake descriptors");
  }
  keep_timers_exact();
}

HostClock::~HostClock() {
  ::close(quiet_fd_);
  ::close(all_fd_);
  ::close(wake_fd_);
}

uint64_t HostClock::now_us() const {
  return now_ns() / 1000;
}

void HostClock::wait_until(uint64_t deadline_us) { wait(deadline_us, true); }

void HostClock::doze_until(uint64_t deadline_us) { wait(deadline_us, false); }

void HostClock::set_participant(WaitParticipant* participant) {
  participant_ = participant;
  follow_participant_fd();
}

void HostClock::add_hook(WaitHook* hook) { hooks_.push_back(hook); }

void HostClock::remove_hook(WaitHook* hook) { std::erase(hooks_, hook); }

void HostClock::follow_participant_fd() {
  const int fd = participant_ ? participant_->wake_fd() : -1;
  if (fd == participant_fd_) return;
  // The old descriptor may be closed already, which took it out of the sets.
  if (participant_fd_ >= 0) {
    ::epoll_ctl(all_fd_, EPOLL_CTL_DEL, participant_fd_, nullptr);
    ::epoll_ctl(quiet_fd_, EPOLL_CTL_DEL, participant_fd_, nullptr);
  }
  participant_fd_ = fd >= 0 && add(all_fd_, fd) && add(quiet_fd_, fd) ? fd : -1;
}

void HostClock::wait(uint64_t deadline_us, bool lines_end_it) {
  uint64_t until_us = deadline_us;
  if (participant_) {
    until_us = participant_->before_wait(now_us(), deadline_us);
    follow_participant_fd();
  }
  for (WaitHook* hook : hooks_) until_us = hook->before_wait(now_us(), until_us);

  timespec timeout{};
  timespec* timeout_or_none = nullptr;
  if (until_us != pc::kNever) {
    const uint64_t now = now_ns(), until = until_us * 1000;
    if (until <= now) return;
    const uint64_t span = until - now;
    timeout = {static_cast<time_t>(span / 1'000'000'000u), static_cast<long>(span % 1'000'000'000u)};
    timeout_or_none = &timeout;
  }
  epoll_event events[kEventsAWait];
  const int ready = ::epoll_pwait2(lines_end_it ? all_fd_ : quiet_fd_, events, kEventsAWait, timeout_or_none, nullptr);
  looked_ns_ = now_ns();
  // Input on a line that shows only once the deadline has passed is left to the next wait,
  // which finds it at once: as far as the clock can tell it came at the deadline, and a caller
  // that looks at its deadline for what came before (the transmitter just empty) must not count it.
  bool participant_ready = false;
  for (int i = 0; i < ready; ++i) {
    if (events[i].data.u64 >= kFirstWatchId) continue;  // their calls run below
    const int fd = events[i].data.fd;
    if (fd == wake_fd_) {
      uint64_t wakes = 0;
      if (::read(wake_fd_, &wakes, sizeof wakes) < 0) {
        // Another wait took it first: nothing is lost, the wake has done its work.
      }
    } else if (fd == participant_fd_) {
      participant_ready = true;
    } else if (timeout_or_none == nullptr || now_ns() < until_us * 1000) {
      for (Line& line : lines_) {
        if (line.fd == fd) line.events = static_cast<short>(line.events | static_cast<int>(events[i].events));
      }
    }
  }
  // A doze did not look at the lines: what came meanwhile is for them to read.
  if (!lines_end_it) {
    for (Line& line : lines_) line.events = static_cast<short>(line.events | POLLIN);
  }
  run_ready_calls(events, ready);
  if (participant_) participant_->after_wait(participant_ready);
}

void HostClock::run_ready_calls(const epoll_event* events, int count) {
  for (int i = 0; i < count; ++i) {
    const uint64_t id = events[i].data.u64;
    if (id < kFirstWatchId) continue;
    // Found by its tag: one unwatched since the wait saw it (or its fd reused) is passed over.
    for (const Watch& w : watches_) {
      if (w.id == id) {
        w.ready(static_cast<short>(events[i].events));
        break;
      }
    }
  }
}

bool HostClock::register_watch(int fd, short events, uint64_t id) {
  if (events == 0) return true;
  epoll_event event = watch_event(events, id);
  if (::epoll_ctl(all_fd_, EPOLL_CTL_ADD, fd, &event) != 0) return false;
  event = watch_event(events, id);
  if (::epoll_ctl(quiet_fd_, EPOLL_CTL_ADD, fd, &event) == 0) return true;
  const int err = errno;
  ::epoll_ctl(all_fd_, EPOLL_CTL_DEL, fd, nullptr);
  errno = err;
  return false;
}

void HostClock::forget_watch(int fd, short events) {
  if (events == 0) return;
  ::epoll_ctl(all_fd_, EPOLL_CTL_DEL, fd, nullptr);
  ::epoll_ctl(quiet_fd_, EPOLL_CTL_DEL, fd, nullptr);
}

bool HostClock::watch(int fd, short events, ReadyCall ready) {
  unwatch(fd);
  const uint64_t id = next_watch_id_++;
  if (!register_watch(fd, events, id)) return false;
  watches_.push_back({fd, events, id, std::move(ready)});
  return true;
}

void HostClock::watch_for(int fd, short events) {
  for (Watch& w : watches_) {
    if (w.fd != fd || w.events == events) continue;
    if (w.events != 0 && events != 0) {
      epoll_event event = watch_event(events, w.id);
      ::epoll_ctl(all_fd_, EPOLL_CTL_MOD, fd, &event);
      event = watch_event(events, w.id);
      ::epoll_ctl(quiet_fd_, EPOLL_CTL_MOD, fd, &event);
    } else {
      forget_watch(fd, w.events);
      register_watch(fd, events, w.id);
    }
    w.events = events;
  }
}

void HostClock::unwatch(int fd) {
  std::erase_if(watches_, [&](const Watch& w) {
    if (w.fd != fd) return false;
    // One closed already has left the sets by itself.
    forget_watch(fd, w.events);
    return true;
  });
}

uint64_t HostClock::look() {
  const uint64_t now = now_ns();
  if (watches_.empty() || now - looked_ns_ < kLookUs * 1000) return now / 1000;
  looked_ns_ = now;
  epoll_event events[kEventsAWait];
  const timespec at_once{};
  // The quiet set holds every watched descriptor; the lines, the wake and the window's
  // connection are left for the next wait, which finds them as they are.
  const int ready = ::epoll_pwait2(quiet_fd_, events, kEventsAWait, &at_once, nullptr);
  run_ready_calls(events, ready);
  return now / 1000;
}

void HostClock::watch_line(int fd) {
  unwatch_line(fd);
  if (!add(all_fd_, fd)) return;  // the line then reads at every look instead
  lines_.push_back({fd, POLLIN});  // what came before the first wait is there to read as well
}

void HostClock::unwatch_line(int fd) {
  if (std::erase_if(lines_, [fd](const Line& line) { return line.fd == fd; }) != 0)
    ::epoll_ctl(all_fd_, EPOLL_CTL_DEL, fd, nullptr);
}

short HostClock::take_line_events(int fd) {
  for (Line& line : lines_) {
    if (line.fd == fd) return std::exchange(line.events, short{0});
  }
  return POLLIN;  // not watched: worth a look every time
}

void HostClock::wake() {
  const uint64_t one = 1;
  // Only a counter at its limit refuses a write, and then a wake is already pending.
  while (::write(wake_fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

}  // namespace host
