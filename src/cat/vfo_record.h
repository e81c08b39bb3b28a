#pragma once
#include <array>
#include <cstdint>
#include <span>

// One VFO as the radio reports it: 16 bytes, two of them in a status update's reply (VFO A
// first), one in the operating data reply.
namespace cat {

inline constexpr size_t kVfoRecordLength = 16;
using VfoRecordBytes = std::array<uint8_t, kVfoRecordLength>;

// Byte 1-4 the frequency in 0.625 Hz steps (signed, big-endian), 5-6 the clarifier offset in the
// same steps (signed), 7 the mode byte, 8 the IF filter byte, 9 the VFO/MEM flags byte.
inline constexpr size_t kFrequencyAt = 1, kClarifierAt = 5, kModeAt = 7, kFilterAt = 8, kVfoFlagsAt = 9;
inline constexpr uint8_t kModeNumberMask = 0x07, kModeOnBit = 0x80;
inline constexpr uint8_t kOtherSideBit = 0x80, kSecondIfMask = 0x70, kThirdIfMask = 0x07;
inline constexpr uint8_t kAntennaMask = 0x30, kShiftMask = 0x0C, kClarifierMask = 0x03;
inline constexpr uint8_t kTxClarifierBit = 0x01, kRxClarifierBit = 0x02;
// The mode number the radio never sends.
inline constexpr uint8_t kNoModeNumber = 7;
// A frequency set in 10 Hz units holds 16 steps of 0.625 Hz each.
inline constexpr int32_t kStepsPer10Hz = 16;
// The radio tunes 100 kHz to 30 MHz: set in 10 Hz units, held in steps.
inline constexpr uint32_t kLowest10Hz = 10'000, kHighest10Hz = 3'000'000;
inline constexpr int64_t kLowestSteps = int64_t{kLowest10Hz} * kStepsPer10Hz;
inline constexpr int64_t kHighestSteps = int64_t{kHighest10Hz} * kStepsPer10Hz;

// A read-only view of a record's bytes; the bytes must outlive it.
class VfoRecordView {
 public:
  explicit VfoRecordView(std::span<const uint8_t, kVfoRecordLength> bytes) : b_(bytes) {}

  uint8_t byte(size_t at) const { return b_[at]; }
  int32_t frequency_steps() const;
  // Whole hertz, truncated toward zero (a step is 5/8 Hz).
  int64_t frequency_hz() const { return int64_t{frequency_steps()} * 5 / 8; }
  uint8_t clarifier_high() const { return b_[kClarifierAt]; }
  uint8_t clarifier_low() const { return b_[kClarifierAt + 1]; }
  int16_t clarifier_steps() const;
  int64_t clarifier_hz() const { return int64_t{clarifier_steps()} * 5 / 8; }
  uint8_t mode_byte() const { return b_[kModeAt]; }
  uint8_t mode_number() const { return b_[kModeAt] & kModeNumberMask; }
  bool mode_on() const { return (b_[kModeAt] & kModeOnBit) != 0; }
  uint8_t filter_byte() const { return b_[kFilterAt]; }
  uint8_t second_if_code() const { return static_cast<uint8_t>((b_[kFilterAt] & kSecondIfMask) >> 4); }
  uint8_t third_if_code() const { return b_[kFilterAt] & kThirdIfMask; }
  bool other_side() const { return (b_[kFilterAt] & kOtherSideBit) != 0; }
  uint8_t vfo_flags() const { return b_[kVfoFlagsAt]; }
  uint8_t antenna_code() const { return static_cast<uint8_t>((b_[kVfoFlagsAt] & kAntennaMask) >> 4); }
  uint8_t shift_code() const { return static_cast<uint8_t>((b_[kVfoFlagsAt] & kShiftMask) >> 2); }
  uint8_t clarifier_code() const { return b_[kVfoFlagsAt] & kClarifierMask; }
  bool rx_clarifier_on() const { return (b_[kVfoFlagsAt] & kRxClarifierBit) != 0; }
  bool tx_clarifier_on() const { return (b_[kVfoFlagsAt] & kTxClarifierBit) != 0; }

  // A frequency the radio can tune and a mode it has: what a record from the radio must hold.
  bool in_range() const;

 private:
  std::span<const uint8_t, kVfoRecordLength> b_;
};

// The record as the radio would hold a frequency set in 10 Hz units, or a mode
// set by the mode command: for clients' writes shown before the radio confirms them.
void set_frequency_10hz(VfoRecordBytes& record, uint32_t tens_of_hz);
void set_mode(VfoRecordBytes& record, uint8_t mode_number, bool other_side);

}  // namespace cat
