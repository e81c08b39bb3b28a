#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The readings the radio answers to the read-meter command, by the code in its first byte.
namespace cat {

enum MeterCode : uint8_t {
  kMainSMeter = 0x00,
  kSubSMeter = 0x01,
  kPoMeter = 0x80,
  kAlcMeter = 0x81,
  kIcMeter = 0x83,
  kVccMeter = 0x84,
  kSwrMeter = 0x85,
  kMicMeter = 0x86,
  kTunMeter = 0x87,
  kCwPitch = 0xF1,
  kShiftSetting = 0xF3,
  kWidthSetting = 0xF4,
  kEdspContour = 0xF5,
  kEdspNr = 0xF6,
};

struct Meter {
  MeterCode code;
  std::string_view name;
};

// In the console's reading order (the settings' codes are not sorted on purpose).
inline constexpr std::array<Meter, 14> MeterTable = {{
    {kMainSMeter, "main S-meter"},
    {kSubSMeter, "sub S-meter"},
    {kPoMeter, "PO meter"},
    {kAlcMeter, "ALC meter"},
    {kIcMeter, "IC meter"},
    {kVccMeter, "VCC meter"},
    {kSwrMeter, "SWR meter"},
    {kMicMeter, "MIC meter"},
    {kTunMeter, "TUN meter"},
    {kCwPitch, "CW pitch setting"},
    {kEdspContour, "EDSP contour sel."},
    {kEdspNr, "EDSP NR selection"},
    {kShiftSetting, "SHIFT setting"},
    {kWidthSetting, "WIDTH setting"},
}};

// The position of a code in MeterTable; empty for a code the console does not read.
std::optional<size_t> meter_index(uint8_t code);

}  // namespace cat
