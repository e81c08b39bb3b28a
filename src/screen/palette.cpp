#include <array>
#include <cstddef>

#include "screen/palette.h"

namespace screen {
namespace {

// The palette is held in the 6-bit DAC levels of the card; the window wants 8 bits.
constexpr uint8_t to_8bit(int level) { return static_cast<uint8_t>((level * 255 + 31) / 63); }

constexpr Rgb dac(int r, int g, int b) { return {to_8bit(r), to_8bit(g), to_8bit(b)}; }

// The 16 standard colours: low 0x2A, high 0x3F, and brown's green at half (0x15).
constexpr std::array<Rgb, 16> kStandard = {
    dac(0x00, 0x00, 0x00), dac(0x00, 0x00, 0x2A), dac(0x00, 0x2A, 0x00), dac(0x00, 0x2A, 0x2A),
    dac(0x2A, 0x00, 0x00), dac(0x2A, 0x00, 0x2A), dac(0x2A, 0x15, 0x00), dac(0x2A, 0x2A, 0x2A),
    dac(0x15, 0x15, 0x15), dac(0x15, 0x15, 0x3F), dac(0x15, 0x3F, 0x15), dac(0x15, 0x3F, 0x3F),
    dac(0x3F, 0x15, 0x15), dac(0x3F, 0x15, 0x3F), dac(0x3F, 0x3F, 0x15), dac(0x3F, 0x3F, 0x3F),
};

// The grey ramp is not linear: it follows the eye, darker steps closer together.
constexpr std::array<int, 16> kGreys = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                        0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};

// The colour wheels: three intensities (high level) by three saturations (low level).
struct Wheel {
  int high, low;
};
constexpr std::array<Wheel, 9> kWheels = {{
    {0x3F, 0x00}, {0x3F, 0x1F}, {0x3F, 0x2D},
    {0x1C, 0x00}, {0x1C, 0x0E}, {0x1C, 0x14},
    {0x10, 0x00}, {0x10, 0x08}, {0x10, 0x0B},
}};

// Step k (0..4) of the five levels from low to high, halves rounded down.
constexpr int level(const Wheel& w, int k) { return (4 * w.low + k * (w.high - w.low) + 1) / 4; }

// One wheel: 24 hues from blue through magenta, red, yellow, green and cyan back towards
// blue. Each sixth of the wheel moves one of the three components by four steps.
void fill_wheel(const Wheel& w, Rgb* out) {
  int rgb[3] = {0, 0, 4};  // steps of red, green, blue: start at blue
  // Which component rises (+) or falls (-) in each sixth.
  constexpr int kMoves[6][2] = {{0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
  int i = 0;
  for (const auto& move : kMoves) {
    for (int step = 0; step < 4; ++step, ++i) {
      out[i] = dac(level(w, rgb[0]), level(w, rgb[1]), level(w, rgb[2]));
      rgb[move[0]] += move[1];
    }
  }
}

std::array<Rgb, 256> make_palette() {
  std::array<Rgb, 256> p{};
  for (size_t i = 0; i < 16; ++i) p[i] = kStandard[i];
  for (size_t i = 0; i < 16; ++i) p[16 + i] = dac(kGreys[i], kGreys[i], kGreys[i]);
  for (size_t w = 0; w < kWheels.size(); ++w) fill_wheel(kWheels[w], &p[32 + 24 * w]);
  // 248..255 stay black.
  return p;
}

}  // namespace

const std::array<Rgb, 256>& default_palette() {
  static const std::array<Rgb, 256> palette = make_palette();
  return palette;
}

}  // namespace screen
