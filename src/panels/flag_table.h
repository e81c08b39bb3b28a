#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "screen/colours.h"

namespace panels {

// One bit of one of the six flag bytes, with its label and place.
struct StatusFlagLabel {
  uint8_t byte;  // 1 to 6, the reply position
  uint8_t mask;
  std::string_view label;
  int x, y;
};

inline constexpr int kStatusFlagCount = 42;
inline constexpr int kFlagSetColour = screen::kYellow;
inline constexpr int kFlagClearColour = screen::kCyan;

// In reply order: byte 1 bit 0 first. Six bits have no label: 0x04 and 0x08 of byte 4, 0x02
// and 0x04 of byte 5, 0x08 and 0x10 of byte 6.
inline constexpr std::array<StatusFlagLabel, kStatusFlagCount> StatusFlagTable = {{
    {1, 0x01, "split frequency operation", 255, 310},
    {1, 0x02, "dual receive operation", 255, 320},
    {1, 0x04, "antenna tuning in progress", 255, 330},
    {1, 0x08, "CAT system activated", 255, 340},
    {1, 0x10, "SUB VFO-B in use", 255, 350},
    {1, 0x20, "keypad entry in progress", 255, 360},
    {1, 0x40, "main receiver muted", 255, 370},
    {1, 0x80, "PTT keyed (Tx active)", 255, 380},
    {2, 0x01, "5-sec MEM CHK timer active", 255, 390},
    {2, 0x02, "memory checking in progress", 480, 400},
    {2, 0x04, "dual VFO tracking active", 255, 410},
    {2, 0x08, "quick memory bank selected", 480, 410},
    {2, 0x10, "memory tuning active", 255, 430},
    {2, 0x20, "VFO operation", 255, 440},
    {2, 0x40, "memory operation", 255, 450},
    {2, 0x80, "general coverage reception", 255, 460},
    {3, 0x01, "FAST tuning active", 255, 470},
    {3, 0x02, "antenna tuner (ATU) in line", 255, 480},
    {3, 0x04, "SUB VFO-B locked", 255, 490},
    {3, 0x08, "MAIN VFO-A locked", 255, 500},
    {3, 0x10, "squelch closed", 255, 420},
    {3, 0x20, "scan direction (up/down)", 255, 510},
    {3, 0x40, "scanning paused", 480, 430},
    {3, 0x80, "auto memory write scanning active", 480, 510},
    {4, 0x01, "2nd IF 455 kHz filter selection active", 480, 310},
    {4, 0x02, "1st IF 8.2 MHz filter selection active", 480, 320},
    {4, 0x10, "PTT keyed via CAT command", 480, 350},
    {4, 0x20, "general coverage TX inhibit", 480, 360},
    {4, 0x40, "key release timer active", 480, 370},
    {4, 0x80, "Tx inhibited", 480, 380},
    {5, 0x01, "RTTY Tx idle", 480, 390},
    {5, 0x08, "grouped memory mode active", 480, 420},
    {5, 0x10, "ANT B selected", 480, 330},
    {5, 0x20, "RX ANT selected", 480, 340},
    {5, 0x40, "PMS tuning active", 480, 450},
    {5, 0x80, "AM synchronous mode active", 480, 460},
    {6, 0x01, "sub receiver audio muted", 480, 470},
    {6, 0x02, "main receiver audio muted", 480, 480},
    {6, 0x04, "dual VFO tracking", 255, 400},
    {6, 0x20, "VFO channel stepping", 480, 490},
    {6, 0x40, "tuner wait (while tuning)", 480, 500},
    {6, 0x80, "high SWR detected", 480, 440},
}};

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
