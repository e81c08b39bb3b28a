#pragma once
// A viewer's copy of the console's picture, kept from the web view's picture messages: byte 0 is 1,
// then spans, each u16 y, u16 x, u16 n (little-endian) and n palette indices for x..x+n-1 of row y.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Pixels from left to right and top to bottom, both ends included.
struct Area {
  int left, top, right, bottom;
};

class PictureFrame {
 public:
  PictureFrame(int width, int height)
      : width_(width), height_(height), pixels_(static_cast<size_t>(width * height), 0) {}

  struct Applied {
    bool ok = false;             // a picture message whose every span fits it and the frame
    bool changed_watch = false;  // a pixel of the watched area took another value
  };

  // Spans before a broken one are kept.
  Applied apply(std::string_view message, const Area& watch) {
    Applied result;
    if (message.empty() || static_cast<uint8_t>(message[0]) != 1) return result;
    size_t at = 1;
    while (at < message.size()) {
      if (message.size() - at < 6) return result;
      const int y = u16(message, at), x = u16(message, at + 2), n = u16(message, at + 4);
      at += 6;
      if (message.size() - at < static_cast<size_t>(n) || y >= height_ || x + n > width_) return result;
      for (int i = 0; i < n; ++i) {
        uint8_t& pixel = pixels_[static_cast<size_t>(y * width_ + x + i)];
        const uint8_t value = static_cast<uint8_t>(message[at + static_cast<size_t>(i)]);
        const bool inside =
            y >= watch.top && y <= watch.bottom && x + i >= watch.left && x + i <= watch.right;
        result.changed_watch = result.changed_watch || (inside && pixel != value);
        pixel = value;
      }
      at += static_cast<size_t>(n);
    }
    result.ok = true;
    return result;
  }

  uint8_t at(int x, int y) const { return pixels_[static_cast<size_t>(y * width_ + x)]; }

 private:
  static int u16(std::string_view m, size_t at) {
    return static_cast<uint8_t>(m[at]) | static_cast<uint8_t>(m[at + 1]) << 8;
  }
  int width_, height_;
  std::vector<uint8_t> pixels_;
};
