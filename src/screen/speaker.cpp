#include "screen/speaker.h"

namespace screen {
namespace {

// The timer divides 1193181 Hz by a 16-bit divisor: below 19 Hz the divisor does not fit.
constexpr uint32_t kLowestHz = 19;

}  // namespace

Speaker::Speaker(pc::Machine& machine, AudioOut& audio) : machine_(machine), audio_(audio) {}

void Speaker::sound(uint32_t hz) {
  if (hz < kLowestHz) return;
  audio_.tone_on(hz);
  on_ = true;
}

void Speaker::delay(uint32_t ms) {
  machine_.sleep_until(machine_.clock().now_us() + uint64_t{ms} * 1000);
}

void Speaker::tone(uint32_t hz, uint32_t ms) {
  sound(hz);
  delay(ms);
  nosound();
}

void Speaker::nosound() {
  if (!on_) return;
  audio_.tone_off();
  on_ = false;
}

}  // namespace screen
