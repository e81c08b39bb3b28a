#pragma once
#include <array>
#include <cstdint>

namespace screen {

inline constexpr int kCellSize = 8;

// One character cell of the 8 x 8 font: eight rows, top first; bit 7 is the leftmost pixel.
using Glyph = std::array<uint8_t, kCellSize>;

// The glyph of a character code. Printable ASCII and 219 (the full block) are drawn;
// every other code is an empty cell.
const Glyph& glyph(uint8_t code);
// Every code's glyph, by code: for drawing a string with one look-up a character.
const std::array<Glyph, 256>& font();

}  // namespace screen
