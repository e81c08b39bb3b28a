#include "host/host_clock.h"

#include <algorithm>
#include <chrono>

namespace host {

uint64_t HostClock::now_us() const {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void HostClock::wait_until(uint64_t deadline_us) {
  std::function<void(uint64_t)> event_wait;
  {
    std::unique_lock lock(mutex_);
    if (pending_wake_) {
      pending_wake_ = false;
      return;
    }
    event_wait = event_wait_;
    if (!event_wait) {
      const uint64_t now = now_us();
      if (deadline_us <= now) return;
      // A wait for ever still wakes now and then, so that a lost wake costs at most a second.
      const uint64_t span = std::min<uint64_t>(deadline_us - now, 1'000'000);
      woken_.wait_for(lock, std::chrono::microseconds(span), [this] { return pending_wake_; });
      pending_wake_ = false;
      return;
    }
  }
  event_wait(deadline_us);
  std::lock_guard lock(mutex_);
  pending_wake_ = false;
}

void HostClock::wake() {
  std::function<void()> event_wake;
  {
    std::lock_guard lock(mutex_);
    pending_wake_ = true;
    event_wake = event_wake_;
  }
  woken_.notify_all();
  if (event_wake) event_wake();
}

void HostClock::set_event_wait(std::function<void(uint64_t)> wait, std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  event_wait_ = std::move(wait);
  event_wake_ = std::move(wake);
}

}  // namespace host
