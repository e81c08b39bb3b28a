#include "radio/radio_state.h"

namespace radio {

std::optional<size_t> meter_index(uint8_t code) {
  for (size_t i = 0; i < kMeters.size(); ++i)
    if (kMeters[i].code == code) return i;
  return std::nullopt;
}

RadioState::RadioState() {
  // 2.4 kHz at both IFs, antenna A, no shift, clarifier off.
  constexpr uint8_t kSsbFilters = 0x11;
  vfo_a.set_frequency_hz(14'195'000);
  vfo_a.set_mode_number(static_cast<uint8_t>(Mode::Usb));
  vfo_a.bytes[VfoRecord::kFilter] = kSsbFilters;
  vfo_b.set_frequency_hz(7'050'000);
  vfo_b.set_mode_number(static_cast<uint8_t>(Mode::Lsb));
  vfo_b.bytes[VfoRecord::kFilter] = kSsbFilters;
  for (size_t i = 0; i < kMeters.size(); ++i) meters[i] = kMeters[i].initial;
  // CAT active; VFO operation; squelch closed.
  flags = {0x08, 0x20, 0x10, 0x00, 0x00, 0x00};
}

}  // namespace radio
