#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// The radio's modes by the names its flrig users' programs know.
namespace flrig {

struct ModeName {
  std::string_view name;
  // The mode command's parameter; empty for a name that is listed but that the radio cannot take.
  std::optional<uint8_t> parameter;
};

// In the order the clients list them.
inline constexpr std::array<ModeName, 11> kModeNames = {{
    {"LSB", 0x00},
    {"USB", 0x01},
    {"CW-U", 0x02},
    {"CW-L", 0x03},
    {"AM", 0x04},
    {"FM", 0x06},
    {"RTTY-L", 0x08},
    {"RTTY-U", 0x09},
    {"PKT-L", 0x0A},
    {"PKT-U", std::nullopt},
    {"PKT-FM", 0x0B},
}};

// Exact name; null when not one of the list.
const ModeName* find_mode_name(std::string_view name);
// The name for a mode command parameter: AM-sync, which has none of its own, shows as AM.
// Empty for a parameter the radio does not take.
std::optional<std::string_view> mode_name(uint8_t parameter);
// "L" for the modes on the lower sideband, else "U".
std::string_view sideband(std::string_view mode_name);

}  // namespace flrig
