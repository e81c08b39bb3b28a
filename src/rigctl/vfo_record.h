#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// One VFO record of the radio's status update, read for what rig-control clients ask and
// patched the way the radio would hold a write.
namespace rigctl {

using VfoRecord = std::array<uint8_t, 16>;

// Bytes 1-4: the frequency in 0.625 Hz steps, big-endian; byte 7 the mode (AND 7); byte 8 the
// IF filters, whose bit 7 puts the CW, AM, RTTY and packet modes on their other side.
inline constexpr size_t kFrequencyByte = 1, kModeByte = 7, kFilterByte = 8;
inline constexpr uint8_t kOtherSideBit = 0x80;

// Whole hertz, truncated (a step is 5/8 Hz).
int64_t frequency_hz(const VfoRecord& record);

// Bytes 5-6: the clarifier offset in the same steps, signed; byte 9 bits 0 and 1: TX and RX
// clarifier on.
inline constexpr size_t kClarifierByte = 5, kVfoFlagsByte = 9;
inline constexpr uint8_t kTxClarifierBit = 0x01, kRxClarifierBit = 0x02;
// The offset in whole hertz, truncated toward zero, when the clarifier bit is set; else 0.
int clarifier_hz(const VfoRecord& record, uint8_t on_bit);
// As the radio holds a frequency set in 10 Hz units: 16 steps each.
void set_frequency_10hz(VfoRecord& record, uint32_t tens_of_hz);

// A mode as the clients name it, as the mode command (0C) sets it and as the record shows it.
// The names and sides are those Hamlib's FT-1000MP backend reads and sets, so that every
// client sees the same mode for the same record.
struct ModeInfo {
  std::string_view name;
  uint8_t set_code;                // P4 of the mode command
  uint8_t mode_number;             // mode byte AND 7
  std::optional<bool> other_side;  // filter bit 7; empty: the mode ignores it
};

inline constexpr std::array<ModeInfo, 11> kModes = {{
    {"LSB", 0x00, 0, std::nullopt},
    {"USB", 0x01, 1, std::nullopt},
    {"CWR", 0x02, 2, false},
    {"CW", 0x03, 2, true},
    {"AM", 0x04, 3, false},
    {"SAL", 0x05, 3, true},
    {"FM", 0x06, 4, std::nullopt},
    {"RTTY", 0x08, 5, false},
    {"RTTYR", 0x09, 5, true},
    {"PKTLSB", 0x0A, 6, false},
    {"PKTFM", 0x0B, 6, true},
}};

// By name, any case; null when the radio has no such mode.
const ModeInfo* find_mode(std::string_view name);
// Null for the mode number the radio never sends (7).
const ModeInfo* record_mode(const VfoRecord& record);
void set_mode(VfoRecord& record, const ModeInfo& mode);
// The narrower of the two IF filters in Hz; FM has its own 8 kHz filter. 0 when neither
// filter code is one the radio sends.
int passband_hz(const VfoRecord& record, const ModeInfo& mode);

}  // namespace rigctl
