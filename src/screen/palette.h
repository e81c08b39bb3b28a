#pragma once
#include <array>
#include <cstdint>

namespace screen {

struct Rgb {
  uint8_t r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The driver's default 256-colour palette, generated from its rule.
const std::array<Rgb, 256>& default_palette();

}  // namespace screen
