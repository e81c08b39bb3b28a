#pragma once
#include <string_view>

#include "screen/colours.h"
#include "screen/graphics.h"

namespace screen {

// Character 219, the full 8 x 8 block.
inline constexpr char kFullBlock = '\xDB';

// Erase by overdraw: `cells` full blocks in colour 0 from (x, y), as every field is erased
// before its new text. Leaves `colour_after` as the drawing colour.
void erase_field(Graphics& graphics, int x, int y, int cells, int colour_after = kWhite);

// A field erased, then its new text in `colour`; an empty text leaves it erased.
void redraw_field(Graphics& graphics, int x, int y, int cells, std::string_view text, int colour = kWhite);

}  // namespace screen
