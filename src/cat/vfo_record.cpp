/*
 * Converts between a VFO record's raw bytes and its values, joining bytes on reading and changing
 * only the fields concerned on writing.
 */
#include "cat/vfo_record.h"

namespace cat {

int32_t VfoRecordView::frequency_steps() const {
  const size_t f = kFrequencyAt;
  // Bytes are widened to unsigned first, so that shifting a high byte by 24 cannot overflow an
  // int.
  return static_cast<int32_t>(uint32_t{b_[f]} << 24 | uint32_t{b_[f + 1]} << 16 | uint32_t{b_[f + 2]} << 8 |
                              b_[f + 3]);
}

int16_t VfoRecordView::clarifier_steps() const {
  return static_cast<int16_t>(static_cast<uint16_t>(clarifier_high() << 8 | clarifier_low()));
}

bool VfoRecordView::in_range() const {
  const int32_t steps = frequency_steps();
  return steps >= kLowestSteps && steps <= kHighestSteps && mode_number() != kNoModeNumber;
}

void set_frequency_10hz(VfoRecordBytes& r, uint32_t tens_of_hz) {
  // 1425000 becomes 22800000 steps, stored as 01 5B E6 80.
  const uint32_t steps = tens_of_hz * kStepsPer10Hz;
  for (size_t i = 0; i < 4; ++i) r[kFrequencyAt + i] = static_cast<uint8_t>(steps >> (24 - 8 * i));
}

void set_mode(VfoRecordBytes& r, uint8_t mode_number, bool other_side) {
  // The mode byte's other bits, such as kModeOnBit, are kept.
  r[kModeAt] = static_cast<uint8_t>((r[kModeAt] & ~kModeNumberMask) | (mode_number & kModeNumberMask));
  r[kFilterAt] =
      static_cast<uint8_t>(other_side ? r[kFilterAt] | kOtherSideBit : r[kFilterAt] & ~kOtherSideBit);
}

}  // namespace cat
