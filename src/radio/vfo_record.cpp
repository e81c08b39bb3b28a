/*
 * Converts between the raw bytes of a VFO record and signed step counts, and between mode numbers
 * and names. Multi-byte fields are put together and taken apart by shifts, so the result does not
 * depend on the host's byte order.
 */
#include "radio/vfo_record.h"

#include <cctype>
#include <string>

namespace radio {

namespace {
constexpr std::array<std::string_view, 8> kModeNames = {"LSB", "USB", "CW", "AM", "FM", "RTTY", "PKT", "?"};
}

std::string_view mode_name(uint8_t mode_number) { return kModeNames[mode_number & 0x07]; }

std::optional<uint8_t> parse_mode(std::string_view text) {
  if (text.size() == 1 && text[0] >= '0' && text[0] <= '7') return static_cast<uint8_t>(text[0] - '0');
  std::string upper;
  for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Stops short of the "?" entry, so mode 7 can be given only as a digit.
  for (uint8_t i = 0; i < 7; ++i)
    if (kModeNames[i] == upper) return i;
  return std::nullopt;
}

int32_t VfoRecord::frequency_steps() const {
  // Built unsigned so that a high top byte does not shift into a sign bit; 01 5A 8E C0 gives
  // 22,712,000 steps, or 14,195,000 Hz.
  const uint32_t raw = uint32_t{bytes[1]} << 24 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 8 | bytes[4];
  return static_cast<int32_t>(raw);
}

void VfoRecord::set_frequency_steps(int32_t steps) {
  const auto raw = static_cast<uint32_t>(steps);
  for (int i = 0; i < 4; ++i) bytes[kFrequency + static_cast<size_t>(i)] = static_cast<uint8_t>(raw >> (24 - 8 * i));
}

int16_t VfoRecord::clarifier_steps() const {
  return static_cast<int16_t>(static_cast<uint16_t>(bytes[kClarifier] << 8 | bytes[kClarifier + 1]));
}

void VfoRecord::set_clarifier_steps(int16_t steps) {
  const auto raw = static_cast<uint16_t>(steps);
  bytes[kClarifier] = static_cast<uint8_t>(raw >> 8);
  bytes[kClarifier + 1] = static_cast<uint8_t>(raw);
}

}  // namespace radio
