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
  const int32_t steps_10hz = raw / cat::kStepsPer10Hz;  // truncated toward zero
  std::string t = std::to_string(steps_10hz);
  t = InsertText(kDecimalSeparator, t, Length(t) - 1);
  return InsertText(kThousandsSeparator, t, Length(t) - 5);
}

OffsetField OffsetText(int16_t steps) {
  const bool negative = steps < 0;
  const int32_t magnitude = negative ? -int32_t{steps} : steps;
  std::string t = std::to_string(magnitude * 625);  // steps of 0.001 Hz
  return {negative, InsertText(kDecimalSeparator, t, Length(t) - 2)};
}

VfoFieldTexts FieldTexts(const cat::VfoRecordView& r) {
  const uint8_t mode = r.mode_number();
  return {
      ModeTextTable[mode],
      r.mode_on() ? "ON" : "OFF",
      SecondIfTable[r.second_if_code()],
      ThirdIfTable[r.third_if_code()],
      VariantTable[mode][r.other_side() ? 1 : 0],
      AntennaTable[r.antenna_code()],
      ShiftTable[r.shift_code()],
      ClarifierTable[r.clarifier_code()],
  };
}

}  // namespace panels
