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

void redraw_field(Graphics& graphics, int x, int y, int cells, std::initializer_list<FieldText> texts,
                  int colour) {
  // The texts with their places name the drawing; its pixels are the erased cells and the texts'.
  std::string key;
  int x1 = x, x2 = x + kCellSize * std::max(cells, 0) - 1;
  for (const FieldText& t : texts) {
    key.append(t.text);
    key.append({'\0', static_cast<char>(t.x & 0xFF), static_cast<char>(t.x >> 8)});
    if (t.text.empty()) continue;
    x1 = std::min(x1, t.x);
    x2 = std::max(x2, t.x + kCellSize * static_cast<int>(t.text.size()) - 1);
  }
  if (graphics.field_stands(x, y, colour, key, x1, x2)) {
    graphics.set_color(colour);
    return;
  }
  erase_field(graphics, x, y, cells, colour);
  for (const FieldText& t : texts) {
    if (!t.text.empty()) graphics.out_text_xy(t.x, y, t.text);
  }
  graphics.note_field(x, y, colour, key);
}

void redraw_field(Graphics& graphics, int x, int y, int cells, std::string_view text, int colour) {
  redraw_field(graphics, x, y, cells, {{x, text}}, colour);
}

}  // namespace screen
