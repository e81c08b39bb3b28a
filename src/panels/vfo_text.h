#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace panels {

// The texts of one VFO record's fields. An empty text means nothing is drawn: the field stays
// erased.

// The operating frequency in kHz with two decimals, from the record's signed raw value in
// steps of 0.625 Hz: "14.195,00". Below 1000 kHz the point stands in front (".500,00"),
// below 1 kHz the comma as well (".,50").
std::string FrequencyText(int32_t raw);

struct OffsetField {
  bool negative;     // " -" is drawn left of the text
  std::string text;  // the magnitude in Hz with three decimals: "160,000", ",625"
};
// The clarifier offset from its high and low byte (signed 16-bit, steps of 0.625 Hz).
OffsetField OffsetText(uint8_t hi, uint8_t lo);

// By mode byte AND 0x07.
inline constexpr std::array<std::string_view, 8> ModeTextTable = {"LSB", "USB", "CW", "AM",
                                                                 "FM",  "RTTY", "PKT", ""};
// By (IF filter byte AND 0x70) >> 4.
inline constexpr std::array<std::string_view, 8> SecondIfTable = {"thru", "2.4 K", "2.0 K", "500",
                                                                 "250",  "",      "",      ""};
// By IF filter byte AND 0x07.
inline constexpr std::array<std::string_view, 8> ThirdIfTable = {"6.0 K", "2.4 K", "2.0 K", "500  ",
                                                                "250  ", "",      "",      ""};
// By mode number, then bit 7 of the IF filter byte: [mode][0] clear, [mode][1] set.
inline constexpr std::array<std::array<std::string_view, 2>, 8> VariantTable = {{
    {"", ""},
    {"", ""},
    {"USB ", "LSB "},
    {"SYNC", "ENV "},
    {"", ""},
    {"USB ", "LSB "},
    {"FM  ", "LSB "},
    {"", ""},
}};
// By (VFO/MEM flags byte AND 0x30) >> 4, (AND 0x0C) >> 2 and AND 0x03.
inline constexpr std::array<std::string_view, 4> AntennaTable = {"ANT-A", "ANT-B", "RX ANT", ""};
inline constexpr std::array<std::string_view, 4> ShiftTable = {"", "+RPT", "-RPT", ""};
inline constexpr std::array<std::string_view, 4> ClarifierTable = {"", "TX CLAR", "RX CLAR", ""};

// The texts of one record's fields, as drawn.
struct VfoFieldTexts {
  std::string_view mode, on_off, second_if, third_if, variant, antenna, shift, clarifier;
};
VfoFieldTexts FieldTexts(uint8_t mode_byte, uint8_t filter_byte, uint8_t flags_byte);

}  // namespace panels
