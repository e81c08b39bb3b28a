#pragma once
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace screen {

inline constexpr int kScreenWidth = 800;
inline constexpr int kScreenHeight = 600;

// 800 x 600 palette indices, background 0. It notes which rows really changed, and where in
// them, so that a display can show only those: a write that leaves a pixel as it was notes
// nothing.
class Framebuffer {
 public:
  // Columns (or rows) first..last; none when last < first.
  struct Span {
    int first = kScreenWidth, last = -1;
    bool any() const { return last >= first; }
    void widen(int from, int to) {
      first = std::min(first, from);
      last = std::max(last, to);
    }
  };

  Framebuffer()
      : pixels_(kScreenWidth * kScreenHeight, 0),
        row_generations_(kScreenHeight, 0),
        tile_generations_(kTileColumns * kTileRows, 0),
        written_(kScreenHeight) {}
  uint8_t at(int x, int y) const { return pixels_[index(x, y)]; }
  // Pixels off the screen are clipped.
  void set(int x, int y, uint8_t colour) {
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
    uint8_t& pixel = pixels_[index(x, y)];
    if (pixel == colour) return;
    pixel = colour;
    note_change(y, x, x);
  }
  // The pixels x..x+7 of row y whose bits are set in `bits` (0x80 the leftmost): one glyph row.
  void set_bits(int x, int y, uint8_t bits, uint8_t colour) {
    if (x < 0 || x > kScreenWidth - 8 || y < 0 || y >= kScreenHeight) {
      for (int i = 0; i < 8; ++i) {
        if (bits & (0x80 >> i)) set(x + i, y, colour);
      }
      return;
    }
    if (bits != 0) set_row_bits(x, y, kGlyphMasks[bits], 0x0101010101010101u * colour);
  }
  // A character cell: eight glyph rows from (x, y) down.
  void set_cell(int x, int y, const uint8_t* rows, uint8_t colour) {
    if (x < 0 || x > kScreenWidth - 8 || y < 0 || y > kScreenHeight - 8) {
      for (int row = 0; row < 8; ++row) set_bits(x, y + row, rows[row], colour);
      return;
    }
    const uint64_t ink = 0x0101010101010101u * colour;
    for (int row = 0; row < 8; ++row) {
      if (rows[row] != 0) set_row_bits(x, y + row, kGlyphMasks[rows[row]], ink);
    }
  }
  // `count` character cells side by side from (x, y), as set_cell draws each: cell i's eight
  // glyph rows are rows_of(i). Text drawn over the same text costs a compare a glyph row.
  template <typename RowsOf>
  void set_cells(int x, int y, size_t count, RowsOf rows_of, uint8_t colour) {
    const int width = 8 * static_cast<int>(count);
    if (x < 0 || x > kScreenWidth - width || y < 0 || y > kScreenHeight - 8) {
      for (size_t i = 0; i < count; ++i) set_cell(x + 8 * static_cast<int>(i), y, rows_of(i), colour);
      return;
    }
    const uint64_t ink = 0x0101010101010101u * colour;
    uint8_t* const start = &pixels_[index(x, y)];
    for (int row = 0; row < 8; ++row) {
      uint8_t* pixel = start + static_cast<size_t>(row) * kScreenWidth;
      bool changed = false;
      for (size_t i = 0; i < count; ++i, pixel += 8) {
        const uint8_t bits = rows_of(i)[row];
        if (bits != 0 && merge_bits(pixel, kGlyphMasks[bits], ink)) changed = true;
      }
      if (changed) note_change(y + row, x, x + width - 1);
    }
  }
  // The pixels x1..x2 of row y (x1 <= x2, both on the screen) in one colour.
  void fill_span(int x1, int x2, int y, uint8_t colour) {
    if (fill_row(x1, x2, y, colour)) note_tiles(y, x1, x2);
  }
  // The rows y1..y2 of x1..x2 (all on the screen, x1 <= x2, y1 <= y2) filled as fill_span fills
  // each, a tile noted once for all its rows that changed.
  void fill_rect(int x1, int y1, int x2, int y2, uint8_t colour) {
    for (int y = y1; y <= y2;) {
      const int tile_last = std::min(y2, (y / kTile + 1) * kTile - 1);
      bool changed = false;
      for (; y <= tile_last; ++y) changed = fill_row(x1, x2, y, colour) || changed;
      if (changed) note_tiles(tile_last, x1, x2);
    }
  }
  void clear() {
    for (int y = 0; y < kScreenHeight; ++y) fill_span(0, kScreenWidth - 1, y, 0);
  }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  const uint8_t* row(int y) const { return pixels_.data() + index(0, y); }

  // Moves with every pixel that takes a new colour, and only then.
  uint64_t generation() const { return generation_; }
  // Whether row y took a new colour anywhere after the given generation.
  bool row_changed_since(int y, uint64_t generation) const {
    return row_generations_[static_cast<size_t>(y)] > generation;
  }
  // Whether a pixel of x1..x2 by y1..y2 (on the screen, or clipped to it) may have taken a new
  // colour after the generation: exact to the 8 x 8 tile, never false when one did.
  bool area_changed_since(int x1, int y1, int x2, int y2, uint64_t generation) const {
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, kScreenWidth - 1);
    y2 = std::min(y2, kScreenHeight - 1);
    for (int row = y1 / kTile; row <= y2 / kTile; ++row) {
      const uint64_t* tile = &tile_generations_[static_cast<size_t>(row * kTileColumns)];
      for (int column = x1 / kTile; column <= x2 / kTile; ++column) {
        if (tile[column] > generation) return true;
      }
    }
    return false;
  }
  // For the one display that follows the picture, which then compares only those: the rows
  // that took a new colour since the last call (or the start), and the columns of row y that
  // did since the last call for it, widened to whole glyph rows where text changed them.
  Span take_written_rows() const { return std::exchange(written_rows_, Span{}); }
  Span take_written_columns(int y) const { return std::exchange(written_[static_cast<size_t>(y)], Span{}); }

 private:
  // For each glyph row's bits, the bytes of eight pixels it sets (0x80, the leftmost, first).
  static_assert(std::endian::native == std::endian::little, "pixels are read eight at a time");
  static constexpr std::array<uint64_t, 256> kGlyphMasks = [] {
    std::array<uint64_t, 256> masks{};
    for (size_t bits = 0; bits < 256; ++bits) {
      for (int i = 0; i < 8; ++i) {
        if (bits & (0x80u >> i)) masks[bits] |= uint64_t{0xFF} << (8 * i);
      }
    }
    return masks;
  }();

  // The eight pixels from (x, y) at once, on the screen, the masked ones in the colour `ink`
  // repeats: text drawn over the same text costs a compare.
  void set_row_bits(int x, int y, uint64_t mask, uint64_t ink) {
    if (merge_bits(&pixels_[index(x, y)], mask, ink)) note_change(y, x, x + 7);
  }
  // The masked ones of the eight pixels at `pixel` in `ink`'s colour; whether one changed.
  static bool merge_bits(uint8_t* pixel, uint64_t mask, uint64_t ink) {
    uint64_t was = 0;
    std::memcpy(&was, pixel, 8);
    const uint64_t now = (was & ~mask) | (mask & ink);
    if (now == was) return false;
    std::memcpy(pixel, &now, 8);
    return true;
  }

  void note_change(int y, int x1, int x2) {
    note_row(y, x1, x2);
    note_tiles(y, x1, x2);
  }
  // A change's two notes: its row's, with a new generation, and its tiles', with the latest.
  void note_row(int y, int x1, int x2) {
    row_generations_[static_cast<size_t>(y)] = ++generation_;
    written_[static_cast<size_t>(y)].widen(x1, x2);
    written_rows_.widen(y, y);
  }
  void note_tiles(int y, int x1, int x2) {
    uint64_t* tile = &tile_generations_[static_cast<size_t>(y / kTile * kTileColumns)];
    for (int column = x1 / kTile; column <= x2 / kTile; ++column) tile[column] = generation_;
  }
  // Row y's part of a fill, its row noted; true when a pixel took a new colour.
  bool fill_row(int x1, int x2, int y, uint8_t colour) {
    uint8_t* first = &pixels_[index(x1, y)];
    uint8_t* last = first + (x2 - x1) + 1;
    if (std::all_of(first, last, [colour](uint8_t p) { return p == colour; })) return false;
    std::fill(first, last, colour);
    note_row(y, x1, x2);
    return true;
  }

  static size_t index(int x, int y) { return static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x); }

  std::vector<uint8_t> pixels_;
  std::vector<uint64_t> row_generations_;  // the generation of each row's last change
  static constexpr int kTile = 8, kTileColumns = kScreenWidth / kTile, kTileRows = kScreenHeight / kTile;
  std::vector<uint64_t> tile_generations_;  // the same for each 8 x 8 tile, row by row
  // What changed since last taken: the display's notes.
  mutable std::vector<Span> written_;
  mutable Span written_rows_;
  uint64_t generation_ = 0;
};

}  // namespace screen
