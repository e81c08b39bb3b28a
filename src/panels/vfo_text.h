#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cat/vfo_record.h"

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
// The clarifier offset, in steps of 0.625 Hz.
OffsetField OffsetText(int16_t steps);

// By the record's mode number.
inline constexpr std::array<std::string_view, 8> ModeTextTable = {"LSB", "USB", "CW", "AM",
                                                                 "FM",  "RTTY", "PKT", ""};
// By the 2nd IF filter code.
inline constexpr std::array<std::string_view, 8> SecondIfTable = {"thru", "2.4 K", "2.0 K", "500",
                                                                 "250",  "",      "",      ""};
// By the 3rd IF filter code.
inline constexpr std::array<std::string_view, 8> ThirdIfTable = {"6.0 K", "2.4 K", "2.0 K", "500  ",
                                                                "250  ", "",      "",      ""};
// By mode number, then the other-side bit: [mode][0] clear, [mode][1] set.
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
// By the antenna, repeater shift and clarifier codes of the VFO/MEM flags.
inline constexpr std::array<std::string_view, 4> AntennaTable = {"ANT-A", "ANT-B", "RX ANT", ""};
inline constexpr std::array<std::string_view, 4> ShiftTable = {"", "+RPT", "-RPT", ""};
inline constexpr std::array<std::string_view, 4> ClarifierTable = {"", "TX CLAR", "RX CLAR", ""};

// The texts of one record's fields, as drawn.
struct VfoFieldTexts {
  std::string_view mode, on_off, second_if, third_if, variant, antenna, shift, clarifier;
};
VfoFieldTexts FieldTexts(const cat::VfoRecordView& record);

}  // namespace panels
