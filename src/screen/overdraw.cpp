#include "screen/overdraw.h"

#include <string>

namespace screen {

void erase_field(Graphics& graphics, int x, int y, int cells, int colour_after) {
  graphics.set_color(kBlack);
  graphics.out_text_xy(x, y, std::string(static_cast<size_t>(cells), kFullBlock));
  graphics.set_color(colour_after);
}

void redraw_field(Graphics& graphics, int x, int y, int cells, std::string_view text, int colour) {
  erase_field(graphics, x, y, cells, colour);
  if (!text.empty()) graphics.out_text_xy(x, y, text);
}

}  // namespace screen
