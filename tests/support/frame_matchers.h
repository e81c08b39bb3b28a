#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "screen/framebuffer.h"
#include "support/drawn_text.h"

// Looks at the framebuffer: pixels read out, and checks that say which pixel is wrong.

// The pixels of a rectangle, both corners included, row by row.
std::vector<uint8_t> ScreenArea(const screen::Framebuffer& f, int x1, int y1, int x2, int y2);
// The pixels of the strip of `cells` character cells whose top-left corner is (x, y), row by
// row: compare with DrawnStrip.
std::vector<uint8_t> ScreenStrip(const screen::Framebuffer& f, int x, int y, int cells);

// The cells of `text` at (x, y) show its glyphs in `colour`, every other pixel of the cells in
// `background`.
::testing::AssertionResult ShowsText(const screen::Framebuffer& f, int x, int y, std::string_view text,
                                     int colour, int background = 0);
// Every pixel of the rectangle, both corners included, has the colour.
::testing::AssertionResult Filled(const screen::Framebuffer& f, int x1, int y1, int x2, int y2, int colour);
