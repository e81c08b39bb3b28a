#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace screen {

inline constexpr int kScreenWidth = 800;
inline constexpr int kScreenHeight = 600;

// 800 x 600 palette indices, background 0.
class Framebuffer {
 public:
  Framebuffer() : pixels_(kScreenWidth * kScreenHeight, 0) {}
  uint8_t at(int x, int y) const { return pixels_[static_cast<size_t>(y * kScreenWidth + x)]; }
  // Pixels off the screen are clipped.
  void set(int x, int y, uint8_t colour) {
    if (x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight) {
      pixels_[static_cast<size_t>(y * kScreenWidth + x)] = colour;
      ++generation_;
    }
  }
  void clear() { pixels_.assign(pixels_.size(), 0); ++generation_; }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  // Changes on every write, so the window presents only when something changed.
  uint64_t generation() const { return generation_; }

 private:
  std::vector<uint8_t> pixels_;
  uint64_t generation_ = 0;
};

}  // namespace screen
