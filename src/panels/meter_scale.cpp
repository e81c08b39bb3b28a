/*
 * Maps a raw meter byte to a screen x: 100 gives 37 + 150 = 187.
 */
#include "panels/meter_scale.h"

#include <cmath>

namespace panels {

int16_t BarEnd(uint8_t raw) {
  constexpr double kScale = 0.37;
  constexpr double kOffset = 150.0;
  return static_cast<int16_t>(std::lround(raw * kScale + kOffset));
}

}  // namespace panels
