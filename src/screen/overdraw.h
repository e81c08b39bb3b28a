#pragma once
#include <initializer_list>
#include <string_view>

#include "screen/colours.h"
#include "screen/graphics.h"

namespace screen {

// Character 219, the full 8 x 8 block.
inline constexpr char kFullBlock = '\xDB';

// Erase by overdraw: `cells` full blocks in colour 0 from (x, y), as every field is erased
// before its new text. Leaves `colour_after` as the drawing colour.
void erase_field(Graphics& graphics, int x, int y, int cells, int colour_after = kWhite);

// A text of a field, and where on the field's row it goes.
struct FieldText {
  int x;
  std::string_view text;
};

// A field erased, then its texts in `colour`, in order; an empty text draws nothing. With no wait
// between, nothing shows the field erased: while it stands as its last redraw with the same
// texts left it, erasing and drawing them again would set every pixel to the colour it has, and
// is passed over. Leaves `colour` as the drawing colour.
void redraw_field(Graphics& graphics, int x, int y, int cells, std::initializer_list<FieldText> texts,
                  int colour = kWhite);
// The same with one text at the field's start.
void redraw_field(Graphics& graphics, int x, int y, int cells, std::string_view text, int colour = kWhite);

}  // namespace screen
