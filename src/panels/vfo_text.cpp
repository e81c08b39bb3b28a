#include "panels/vfo_text.h"

namespace panels {
namespace {

// The separators both VFO panels use.
constexpr std::string_view kDecimalSeparator = ",";
constexpr std::string_view kThousandsSeparator = ".";

// Inserts s at position p (counted from 1) of t: in front for p <= 1, appended past the end.
std::string InsertText(std::string_view s, std::string t, int p) {
  const int at = p < 1 ? 0 : p - 1;
  t.insert(at > static_cast<int>(t.size()) ? t.size() : static_cast<size_t>(at), s);
  return t;
}

int Length(const std::string& t) { return static_cast<int>(t.size()); }

}  // namespace

std::string FrequencyText(int32_t raw) {
  const int32_t steps_10hz = raw / 16;  // raw x 0.625 / 10, truncated toward zero
  std::string t = std::to_string(steps_10hz);
  t = InsertText(kDecimalSeparator, t, Length(t) - 1);
  return InsertText(kThousandsSeparator, t, Length(t) - 5);
}

OffsetField OffsetText(uint8_t hi, uint8_t lo) {
  const int32_t value = hi * 256 + lo;
  const bool negative = (hi & 0x80) != 0;
  const int32_t magnitude = negative ? 65536 - value : value;
  std::string t = std::to_string(magnitude * 625);  // steps of 0.001 Hz
  return {negative, InsertText(kDecimalSeparator, t, Length(t) - 2)};
}

VfoFieldTexts FieldTexts(uint8_t mode_byte, uint8_t filter_byte, uint8_t flags_byte) {
  const int mode = mode_byte & 0x07;
  return {
      ModeTextTable[mode],
      (mode_byte & 0x80) != 0 ? "ON" : "OFF",
      SecondIfTable[(filter_byte & 0x70) >> 4],
      ThirdIfTable[filter_byte & 0x07],
      VariantTable[mode][(filter_byte & 0x80) != 0 ? 1 : 0],
      AntennaTable[(flags_byte & 0x30) >> 4],
      ShiftTable[(flags_byte & 0x0C) >> 2],
      ClarifierTable[flags_byte & 0x03],
  };
}

}  // namespace panels
