#pragma once
#include <cstdint>

namespace panels {

// The x of the right end of a meter bar for a raw reading: raw x 0.37 + 150, halves rounded
// up. Every reading ends inside the bar area, 150 to 244.
int16_t BarEnd(uint8_t raw);

}  // namespace panels
