#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "screen/font8x8.h"

// What text drawn in the 8 x 8 font looks like: the one place the tests turn glyphs into pixels.

// A text in a strip of character cells, at dx pixels from the strip's left end.
struct Ink {
  int dx;
  std::string_view text;
  int colour;
};

// The pixels, row by row, of a strip of `cells` cells that holds only the given texts on
// `background`; ink that falls outside the strip is cut off.
inline std::vector<uint8_t> DrawnStrip(int cells, std::initializer_list<Ink> inks, int background = 0) {
  const int width = cells * screen::kCellSize;
  std::vector<uint8_t> out(static_cast<size_t>(width * screen::kCellSize), static_cast<uint8_t>(background));
  for (const Ink& ink : inks) {
    for (size_t i = 0; i < ink.text.size(); ++i) {
      const screen::Glyph& glyph = screen::glyph(static_cast<uint8_t>(ink.text[i]));
      for (int row = 0; row < screen::kCellSize; ++row) {
        for (int col = 0; col < screen::kCellSize; ++col) {
          const int x = ink.dx + static_cast<int>(i) * screen::kCellSize + col;
          if ((glyph[static_cast<size_t>(row)] & (0x80 >> col)) && x >= 0 && x < width) {
            out[static_cast<size_t>(row * width + x)] = static_cast<uint8_t>(ink.colour);
          }
        }
      }
    }
  }
  return out;
}

// Where pixel `i` of such a strip lies when its top-left corner is at (x, y).
struct StripPixel {
  int x, y;
  StripPixel(int x0, int y0, int cells, size_t i)
      : x(x0 + static_cast<int>(i) % (cells * screen::kCellSize)),
        y(y0 + static_cast<int>(i) / (cells * screen::kCellSize)) {}
};
