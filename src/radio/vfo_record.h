#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace radio {

enum class Mode : uint8_t { Lsb = 0, Usb = 1, Cw = 2, Am = 3, Fm = 4, Rtty = 5, Pkt = 6 };

// "LSB" .. "PKT"; "?" for the unused mode number 7.
std::string_view mode_name(uint8_t mode_number);
// A mode by name (any case) or by number 0 to 7.
std::optional<uint8_t> parse_mode(std::string_view text);

// One VFO as the radio reports it in the status update: 16 bytes. Byte 1-4 the frequency in
// 0.625 Hz steps (signed, big-endian), 5-6 the clarifier offset in the same steps, 7 the mode
// byte, 8 the IF filter byte, 9 the VFO/MEM flags byte; the rest are kept as they are.
struct VfoRecord {
  static constexpr size_t kSize = 16;
  static constexpr size_t kFrequency = 1, kClarifier = 5, kMode = 7, kFilter = 8, kVfoFlags = 9;

  std::array<uint8_t, kSize> bytes{};

  int32_t frequency_steps() const;
  void set_frequency_steps(int32_t steps);
  // Whole hertz, truncated toward zero (a step is 5/8 Hz).
  int64_t frequency_hz() const { return static_cast<int64_t>(frequency_steps()) * 5 / 8; }
  void set_frequency_hz(uint32_t hz) { set_frequency_steps(static_cast<int32_t>(uint64_t{hz} * 8 / 5)); }

  int16_t clarifier_steps() const;
  void set_clarifier_steps(int16_t steps);

  uint8_t mode_number() const { return bytes[kMode] & 0x07; }
  void set_mode_number(uint8_t mode) { bytes[kMode] = static_cast<uint8_t>((bytes[kMode] & 0xF8) | (mode & 0x07)); }

  bool operator==(const VfoRecord&) const = default;
};

}  // namespace radio
