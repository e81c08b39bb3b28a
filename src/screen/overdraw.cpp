#include "screen/overdraw.h"

#include <algorithm>
#include <string>

#include "screen/font8x8.h"

namespace screen {

void erase_field(Graphics& graphics, int x, int y, int cells, int colour_after) {
  // A whole row of blocks, of which a field takes what it needs: no string made at every erase.
  static const std::string kBlocks(kScreenWidth / kCellSize, kFullBlock);
  graphics.set_color(kBlack);
  const std::string_view blocks(kBlocks);
  const auto count = static_cast<size_t>(std::max(cells, 0));
  if (count <= blocks.size()) {
    graphics.out_text_xy(x, y, blocks.substr(0, count));
  } else {
    graphics.out_text_xy(x, y, std::string(count, kFullBlock));
  }
  graphics.set_color(colour_after);
}

void redraw_field(Graphics& graphics, int x, int y, int cells, std::string_view text, int colour) {
  erase_field(graphics, x, y, cells, colour);
  if (!text.empty()) graphics.out_text_xy(x, y, text);
}

}  // namespace screen
