#pragma once
#include <array>
#include <cstdint>
#include <string_view>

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

// In reading order; the codes of rows 10 to 14 are not sorted on purpose.
inline constexpr std::array<MeterRow, 14> MeterRowTable = {{
    {0x00, "main S-meter", 310, 1},
    {0x01, "sub S-meter", 325, 2},
    {0x80, "PO meter", 340, 3},
    {0x81, "ALC meter", 355, 4},
    {0x83, "IC meter", 370, 5},
    {0x84, "VCC meter", 385, 6},
    {0x85, "SWR meter", 400, 7},
    {0x86, "MIC meter", 415, 8},
    {0x87, "TUN meter", 430, 9},
    {0xF1, "CW pitch setting", 445, 10},
    {0xF5, "EDSP contour sel.", 460, 11},
    {0xF6, "EDSP NR selection", 475, 12},
    {0xF3, "SHIFT setting", 490, 13},
    {0xF4, "WIDTH setting", 505, 14},
}};

}  // namespace panels
