#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The radio names a mode two ways: the record's mode number (bits 0-2 of its mode byte), where
// CW, AM, RTTY and packet each cover two modes told apart by the filter byte's bit 7, and the
// mode command's parameter, one for each of the eleven modes.
namespace cat {

// By mode number; 7 is never sent.
inline constexpr std::array<std::string_view, 8> RecordModeTable = {"LSB", "USB",  "CW",  "AM",
                                                                    "FM",  "RTTY", "PKT", ""};

struct ModeCommandParameter {
  uint8_t parameter;               // P4 of the mode command
  std::string_view name;           // the radio's name for it
  uint8_t mode_number;             // what the record shows afterwards
  std::optional<bool> other_side;  // the filter byte's bit 7 afterwards; empty: the mode has one side
};

inline constexpr std::array<ModeCommandParameter, 11> ModeCommandTable = {{
    {0x00, "LSB", 0, std::nullopt},
    {0x01, "USB", 1, std::nullopt},
    {0x02, "CW", 2, false},
    {0x03, "CW-R", 2, true},
    {0x04, "AM", 3, false},
    {0x05, "AM-sync", 3, true},
    {0x06, "FM", 4, std::nullopt},
    {0x08, "RTTY-L", 5, false},
    {0x09, "RTTY-U", 5, true},
    {0x0A, "PKT-L", 6, false},
    {0x0B, "PKT-FM", 6, true},
}};

// Null for a parameter the radio does not take.
const ModeCommandParameter* mode_parameter(uint8_t parameter);
// The entry a record's mode number and side bit stand for; null for mode number 7.
const ModeCommandParameter* record_mode(uint8_t mode_number, bool other_side);

}  // namespace cat
