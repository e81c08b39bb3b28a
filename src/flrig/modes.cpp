/*
 * Searches kModeNames in both directions, and tells a mode's sideband from its name alone.
 */
#include "flrig/modes.h"

namespace flrig {

namespace {
constexpr uint8_t kAm = 0x04, kAmSync = 0x05;
}

const ModeName* find_mode_name(std::string_view name) {
  for (const ModeName& m : kModeNames)
    if (m.name == name) return &m;
  return nullptr;
}

std::optional<std::string_view> mode_name(uint8_t parameter) {
  if (parameter == kAmSync) parameter = kAm;
  // An empty parameter equals no number, so PKT-U is never the answer here.
  for (const ModeName& m : kModeNames)
    if (m.parameter == parameter) return m.name;
  return std::nullopt;
}

std::string_view sideband(std::string_view name) {
  return name == "LSB" || name.ends_with("-L") ? "L" : "U";
}

}  // namespace flrig
