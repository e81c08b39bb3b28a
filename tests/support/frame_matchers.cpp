/*
 * Compares areas of the framebuffer with the pixels expected there, stopping at the first
 * difference so that the failure names its coordinates and both colours. Text is checked by
 * reading the screen into the same row-by-row layout that DrawnStrip renders, so one index serves
 * both.
 */
#include "support/frame_matchers.h"

std::vector<uint8_t> ScreenArea(const screen::Framebuffer& f, int x1, int y1, int x2, int y2) {
  std::vector<uint8_t> out;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) out.push_back(f.at(x, y));
  }
  return out;
}

std::vector<uint8_t> ScreenStrip(const screen::Framebuffer& f, int x, int y, int cells) {
  // The far corner is included, hence the - 1: two cells at x = 10 span 10 to 25.
  return ScreenArea(f, x, y, x + cells * screen::kCellSize - 1, y + screen::kCellSize - 1);
}

::testing::AssertionResult ShowsText(const screen::Framebuffer& f, int x, int y, std::string_view text,
                                     int colour, int background) {
  const int cells = static_cast<int>(text.size());
  // An empty text makes an empty strip, which passes.
  const std::vector<uint8_t> want = DrawnStrip(cells, {{0, text, colour}}, background);
  const std::vector<uint8_t> seen = ScreenStrip(f, x, y, cells);
  for (size_t i = 0; i < want.size(); ++i) {
    if (seen[i] != want[i]) {
      const StripPixel p(x, y, cells, i);
      return ::testing::AssertionFailure()
             << "\"" << text << "\" at (" << x << ", " << y << "): pixel (" << p.x << ", " << p.y << ") is "
             << int{seen[i]} << ", not " << int{want[i]};
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult Filled(const screen::Framebuffer& f, int x1, int y1, int x2, int y2, int colour) {
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      if (f.at(x, y) != colour) {
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is " << int{f.at(x, y)} << ", not " << colour;
      }
    }
  }
  return ::testing::AssertionSuccess();
}
