#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "cat/meters.h"

namespace panels {

// One row of the meter panel: the code sent to the radio, the label drawn at x 5, the label's
// y (the bar covers y - 5 to y + 5) and the bar colour, which is the row number.
struct MeterRow {
  uint8_t code;
  std::string_view label;
  int y;
  int colour;
};

inline constexpr int kMeterLabelX = 5;
inline constexpr int kMeterBarStartX = 150;
inline constexpr int kMeterBarAreaEndX = 245;

namespace detail {
constexpr std::array<MeterRow, cat::MeterTable.size()> MakeMeterRows() {
  std::array<MeterRow, cat::MeterTable.size()> rows{};
  for (size_t i = 0; i < rows.size(); ++i) {
    const int row = static_cast<int>(i);
    rows[i] = {cat::MeterTable[i].code, cat::MeterTable[i].name, 310 + 15 * row, row + 1};
  }
  return rows;
}
}  // namespace detail

// In cat::MeterTable's reading order, 15 pixels apart from y 310 down.
inline constexpr std::array<MeterRow, cat::MeterTable.size()> MeterRowTable = detail::MakeMeterRows();

}  // namespace panels
