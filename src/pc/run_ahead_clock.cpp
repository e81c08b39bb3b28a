/*
 * Program time is the later of the world's clock and the furthest moment run ahead to; waits go by
 * the world's clock alone.
 */
#include "pc/run_ahead_clock.h"

#include <algorithm>

namespace pc {

uint64_t RunAheadClock::now_us() const { return std::max(world_.now_us(), ahead_to_us_); }

uint64_t RunAheadClock::ahead_us() const {
  const uint64_t world = world_.now_us();
  return ahead_to_us_ > world ? ahead_to_us_ - world : 0;
}

void RunAheadClock::wait_until(uint64_t deadline_us) {
  before_meeting_();
  world_.wait_until(deadline_us);
}

void RunAheadClock::doze_until(uint64_t deadline_us) {
  before_meeting_();
  world_.doze_until(deadline_us);
}

bool RunAheadClock::run_ahead_to(uint64_t moment_us) {
  if (world_.moves_only_in_waits()) {
    world_.wait_until(moment_us);
    return true;
  }
  // With the world at 1000 us, 15000 is granted and 15001 refused, leaving the time unchanged.
  if (moment_us > world_.now_us() + kBoundUs) return false;
  ahead_to_us_ = std::max(ahead_to_us_, moment_us);
  return true;
}

}  // namespace pc
