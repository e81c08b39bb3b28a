#pragma once
#include <cstdint>

#include "pc/clock.h"

namespace pc {

// Anything that feeds the virtual PC from outside: serial lines, key sources, the window.
// The machine polls every source at its waiting points, in the main flow only.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Take in what has arrived by now.
  virtual void poll() = 0;
  // When this source next has something due (paced or scripted sources); kNever when it
  // only reacts to host events, which wake the clock's wait by themselves.
  virtual uint64_t next_event_us() const { return kNever; }
};

}  // namespace pc
