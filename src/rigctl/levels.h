#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cat/meters.h"

// The levels clients read (l STRENGTH ...), each from one of the radio's meters.
namespace rigctl {

struct LevelInfo {
  std::string_view name;
  uint8_t meter_code;
  uint64_t bit;  // in the protocol's level mask
  enum class Kind { Strength, Raw, Fraction } kind;
};

inline constexpr std::array<LevelInfo, 5> kLevels = {{
    {"STRENGTH", cat::kMainSMeter, 1ull << 30, LevelInfo::Kind::Strength},
    {"RAWSTR", cat::kMainSMeter, 1ull << 26, LevelInfo::Kind::Raw},
    {"SWR", cat::kSwrMeter, 1ull << 28, LevelInfo::Kind::Fraction},
    {"ALC", cat::kAlcMeter, 1ull << 29, LevelInfo::Kind::Fraction},
    {"RFPOWER", cat::kPoMeter, 1ull << 12, LevelInfo::Kind::Fraction},
}};

// By name, any case; null when no meter gives it.
const LevelInfo* find_level(std::string_view name);
// The main S-meter in dB relative to S9: 0 is -60, 17 to 136 six dB an S unit, 160 is S9 and
// 255 is +60, linear between, truncated toward zero.
int strength_db(uint8_t raw);
// The reply's value: "-20", "96", "0.376471" (the reading over 255, as the reference server
// prints it, meter by meter).
std::string level_text(const LevelInfo& level, uint8_t raw);

}  // namespace rigctl
