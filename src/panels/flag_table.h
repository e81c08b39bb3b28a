#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "cat/status_flags.h"
#include "screen/colours.h"

namespace panels {

// One bit of one of the six flag bytes, with its label and place.
struct StatusFlagLabel {
  uint8_t byte;  // 1 to 6, the reply position
  uint8_t mask;
  std::string_view label;
  int x, y;
};

inline constexpr int kStatusFlagCount = static_cast<int>(cat::StatusFlagTable.size());
inline constexpr int kFlagSetColour = screen::kYellow;
inline constexpr int kFlagClearColour = screen::kCyan;

namespace detail {
struct Place {
  int x, y;
};

// Where each flag's label goes, in the order of cat::StatusFlagTable (reply order).
inline constexpr std::array<Place, kStatusFlagCount> StatusFlagPlaces = {{
    // byte 0
    {255, 310}, {255, 320}, {255, 330}, {255, 340}, {255, 350}, {255, 360}, {255, 370}, {255, 380},
    // byte 1
    {255, 390}, {480, 400}, {255, 410}, {480, 410}, {255, 430}, {255, 440}, {255, 450}, {255, 460},
    // byte 2
    {255, 470}, {255, 480}, {255, 490}, {255, 500}, {255, 420}, {255, 510}, {480, 430}, {480, 510},
    // byte 3
    {480, 310}, {480, 320}, {480, 350}, {480, 360}, {480, 370}, {480, 380},
    // byte 4
    {480, 390}, {480, 420}, {480, 330}, {480, 340}, {480, 450}, {480, 460},
    // byte 5
    {480, 470}, {480, 480}, {255, 400}, {480, 490}, {480, 500}, {480, 440},
}};

constexpr std::array<StatusFlagLabel, kStatusFlagCount> MakeLabels() {
  std::array<StatusFlagLabel, kStatusFlagCount> labels{};
  for (size_t i = 0; i < labels.size(); ++i) {
    const cat::StatusFlag& f = cat::StatusFlagTable[i];
    labels[i] = {static_cast<uint8_t>(f.byte + 1), f.mask, f.name, StatusFlagPlaces[i].x, StatusFlagPlaces[i].y};
  }
  return labels;
}
}  // namespace detail

// In reply order: byte 1 bit 0 first; the radio's six meaningless bits have no label.
inline constexpr std::array<StatusFlagLabel, kStatusFlagCount> StatusFlagTable = detail::MakeLabels();

namespace detail {
constexpr std::array<uint8_t, kStatusFlagCount> MakeDrawingOrder() {
  std::array<uint8_t, kStatusFlagCount> order{};
  int n = 0;
  for (int first = 1; first <= 3; ++first) {
    for (int bit = 0; bit < 8; ++bit) {
      for (int byte : {first, first + 3}) {
        for (int i = 0; i < kStatusFlagCount; ++i) {
          if (StatusFlagTable[i].byte == byte && StatusFlagTable[i].mask == (1 << bit)) {
            order[n++] = static_cast<uint8_t>(i);
          }
        }
      }
    }
  }
  return order;
}
}  // namespace detail

// Indices into StatusFlagTable in drawing order: one group per byte pair (1, 4), (2, 5),
// (3, 6); within a group bits 0 to 7, for each bit the first byte's label, then the second's.
inline constexpr std::array<uint8_t, kStatusFlagCount> StatusFlagDrawingOrder = detail::MakeDrawingOrder();

}  // namespace panels
