#pragma once
#include <cstdint>

namespace console {

// Tones: a wrong key, and the beep before every message command.
inline constexpr uint32_t kWrongKeyHz = 200, kWrongKeyMs = 10000;
inline constexpr uint32_t kMessageBeepHz = 1000, kMessageBeepMs = 100;

}  // namespace console
