#include "rigctl/levels.h"

#include <cstdio>

#include "rigctl/names.h"

namespace rigctl {

namespace {

struct CalibrationPoint {
  int raw, db;
};
// A step at 17 (S0 to S1) and a steeper slope above S9.
constexpr std::array<CalibrationPoint, 12> kStrengthCalibration = {{
    {0, -60}, {17, -54}, {17, -48}, {34, -42}, {51, -36}, {68, -30},
    {85, -24}, {102, -18}, {119, -12}, {136, -6}, {160, 0}, {255, 60},
}};

}  // namespace

const LevelInfo* find_level(std::string_view name) {
  for (const LevelInfo& l : kLevels)
    if (same_name(name, l.name)) return &l;
  return nullptr;
}

int strength_db(uint8_t raw) {
  // The first point above the reading, and the line from the one before it.
  size_t i = 0;
  while (i < kStrengthCalibration.size() && raw >= kStrengthCalibration[i].raw) ++i;
  if (i == kStrengthCalibration.size()) return kStrengthCalibration.back().db;
  const CalibrationPoint hi = kStrengthCalibration[i], lo = kStrengthCalibration[i - 1];
  const double below = static_cast<double>((hi.raw - raw) * (hi.db - lo.db)) / (hi.raw - lo.raw);
  return static_cast<int>(hi.db - below);
}

std::string level_text(const LevelInfo& level, uint8_t raw) {
  switch (level.kind) {
    case LevelInfo::Kind::Strength: return std::to_string(strength_db(raw));
    case LevelInfo::Kind::Raw: return std::to_string(raw);
    case LevelInfo::Kind::Fraction: break;
  }
  // In single precision, as the reference computes it, so that the six decimals agree.
  char text[32];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(static_cast<float>(raw) / 255.0f));
  return text;
}

}  // namespace rigctl
