#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "screen/framebuffer.h"

namespace web {

// A copy of the framebuffer as the viewers are sent it. Its bands of rows are shared with the
// copy before it where they did not change: a copy costs what changed, and a band that is the
// same object in two copies is the same without a look at its pixels. A band, not a row: a
// copy takes and gives back a count for each.
inline constexpr int kBandRows = 8;
using Row = std::array<uint8_t, screen::kScreenWidth>;
using Band = std::array<Row, kBandRows>;
static_assert(screen::kScreenHeight % kBandRows == 0);
struct Frame {
  uint64_t generation = 0;  // the framebuffer's when copied
  std::vector<std::shared_ptr<const Band>> bands;

  const uint8_t* row(int y) const { return (*bands[static_cast<size_t>(y / kBandRows)])[y % kBandRows].data(); }
  std::vector<uint8_t> pixels() const;  // kScreenWidth x kScreenHeight, row by row
};

// The framebuffer now; `previous` (the last copy, or null) lends the bands that did not change
// since.
Frame copy_frame(const screen::Framebuffer& frame, const Frame* previous);

// A picture message: byte 0 the kind, then spans, each u16 y, u16 x, u16 n (little-endian)
// and the n palette indices of pixels x..x+n-1 of row y.
inline constexpr uint8_t kPictureMessage = 1;
inline constexpr size_t kSpanHead = 6;

// Every pixel, a span a row.
std::string whole_picture(const Frame& frame);
// The pixels of `to` that differ from `from`, an earlier copy. Runs closer together than a
// span's head go in one span. Only the kind byte when nothing differs.
std::string changed_picture(const Frame& from, const Frame& to);

// Puts a picture message's spans into `pixels` (kScreenWidth x kScreenHeight); false, leaving
// what was put so far, for a message that is not one.
bool apply_picture(std::string_view message, std::vector<uint8_t>& pixels);

}  // namespace web
