#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace screen {

inline constexpr int kScreenWidth = 800;
inline constexpr int kScreenHeight = 600;

// 800 x 600 palette indices, background 0. It notes which rows really changed, so that a
// display can show only those: a write that leaves a pixel as it was notes nothing.
class Framebuffer {
 public:
  Framebuffer() : pixels_(kScreenWidth * kScreenHeight, 0), row_generations_(kScreenHeight, 0) {}
  uint8_t at(int x, int y) const { return pixels_[index(x, y)]; }
  // Pixels off the screen are clipped.
  void set(int x, int y, uint8_t colour) {
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return;
    uint8_t& pixel = pixels_[index(x, y)];
    if (pixel == colour) return;
    pixel = colour;
    row_generations_[static_cast<size_t>(y)] = ++generation_;
  }
  // The pixels x..x+7 of row y whose bits are set in `bits` (0x80 the leftmost): one glyph row.
  void set_bits(int x, int y, uint8_t bits, uint8_t colour) {
    if (x < 0 || x > kScreenWidth - 8 || y < 0 || y >= kScreenHeight) {
      for (int i = 0; i < 8; ++i) {
        if (bits & (0x80 >> i)) set(x + i, y, colour);
      }
      return;
    }
    uint8_t* pixel = &pixels_[index(x, y)];
    bool changed = false;
    for (int i = 0; i < 8; ++i) {
      if ((bits & (0x80 >> i)) && pixel[i] != colour) {
        pixel[i] = colour;
        changed = true;
      }
    }
    if (changed) row_generations_[static_cast<size_t>(y)] = ++generation_;
  }
  void clear() {
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) set(x, y, 0);
    }
  }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  const uint8_t* row(int y) const { return pixels_.data() + index(0, y); }

  // Moves with every pixel that takes a new colour, and only then.
  uint64_t generation() const { return generation_; }
  // Whether row y took a new colour anywhere after the given generation.
  bool row_changed_since(int y, uint64_t generation) const {
    return row_generations_[static_cast<size_t>(y)] > generation;
  }

 private:
  static size_t index(int x, int y) { return static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x); }

  std::vector<uint8_t> pixels_;
  std::vector<uint64_t> row_generations_;  // the generation of each row's last change
  uint64_t generation_ = 0;
};

}  // namespace screen
