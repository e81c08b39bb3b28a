#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "radio/vfo_record.h"

namespace radio {

struct MeterInfo {
  uint8_t code;
  std::string_view name;
  uint8_t initial;
};

// The fourteen readings the radio answers to the read-meter command, in the console's row order.
inline constexpr std::array<MeterInfo, 14> kMeters = {{
    {0x00, "main S-meter", 0x60},
    {0x01, "sub S-meter", 0x30},
    {0x80, "PO meter", 0x00},
    {0x81, "ALC meter", 0x00},
    {0x83, "IC meter", 0x00},
    {0x84, "VCC meter", 0xC0},
    {0x85, "SWR meter", 0x00},
    {0x86, "MIC meter", 0x00},
    {0x87, "TUN meter", 0x00},
    {0xF1, "CW pitch setting", 0x80},
    {0xF5, "EDSP contour sel.", 0x00},
    {0xF6, "EDSP NR selection", 0x00},
    {0xF3, "SHIFT setting", 0x80},
    {0xF4, "WIDTH setting", 0x80},
}};

std::optional<size_t> meter_index(uint8_t code);

inline constexpr std::array<uint8_t, 2> kRadioId = {0x03, 0x93};

// Everything the radio holds that a command can read or change.
struct RadioState {
  RadioState();  // VFO A 14.195 MHz USB, VFO B 7.050 MHz LSB, 2.4 kHz filters

  VfoRecord vfo_a, vfo_b;
  std::array<uint8_t, kMeters.size()> meters{};
  std::array<uint8_t, 6> flags{};
  // The main S-meter wanders this far either side of its value, read by read.
  uint8_t s_meter_jitter = 4;
  int contest_number = 1;
  std::vector<uint8_t> functions;  // message and contest-number function codes, as received
  uint8_t pacing_ms = 0;           // pause between reply bytes, set by the pacing command

  uint8_t& meter(uint8_t code) { return meters[*meter_index(code)]; }
};

inline constexpr int kContestNumberMin = 1, kContestNumberMax = 9999;

}  // namespace radio
