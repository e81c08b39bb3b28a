#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "pc/clock.h"

namespace host {

// The real clock. Its wait returns at the deadline or as soon as any host thread calls
// wake() (a byte read from a serial device, a key from the terminal). While the window is
// open, the window's own event wait takes over, so that window events wake it too.
class HostClock final : public pc::Clock {
 public:
  uint64_t now_us() const override;
  void wait_until(uint64_t deadline_us) override;
  // Thread-safe.
  void wake();

  // The window installs its event wait (e.g. SDL_WaitEventTimeout) and a thread-safe way to
  // interrupt it (e.g. pushing a user event); empty functions give the wait back.
  void set_event_wait(std::function<void(uint64_t deadline_us)> wait, std::function<void()> wake);

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool pending_wake_ = false;
  std::function<void(uint64_t)> event_wait_;
  std::function<void()> event_wake_;
};

}  // namespace host
