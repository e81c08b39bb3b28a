#include "rig.h"

#include <sstream>

#include "screen/font8x8.h"

::testing::AssertionResult ShowsText(const screen::Framebuffer& f, int x, int y, std::string_view text,
                                     int colour, int background) {
  for (size_t i = 0; i < text.size(); ++i) {
    const screen::Glyph& cell = screen::glyph(static_cast<uint8_t>(text[i]));
    for (int row = 0; row < screen::kCellSize; ++row) {
      for (int col = 0; col < screen::kCellSize; ++col) {
        const int px = x + 8 * static_cast<int>(i) + col, py = y + row;
        const int want = (cell[static_cast<size_t>(row)] & (0x80 >> col)) ? colour : background;
        if (f.at(px, py) != want) {
          return ::testing::AssertionFailure()
                 << "\"" << text << "\" at (" << x << ", " << y << "): pixel (" << px << ", " << py << ") is "
                 << int{f.at(px, py)} << ", not " << want;
        }
      }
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

std::vector<std::string> OnePassCommands() {
  std::vector<std::string> out{std::string(kStatusUpdate)};
  for (const char* code :
       {"00", "01", "80", "81", "83", "84", "85", "86", "87", "F1", "F5", "F6", "F3", "F4"}) {
    out.push_back(std::string(code) + " 00 00 00 F7");
  }
  out.emplace_back(kReadFlags);
  return out;
}
