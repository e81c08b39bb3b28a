/*
 * Decodes the raw bytes of one VFO record into hertz, a mode and a passband, and patches a
 * frequency or mode back in place. The functions keep no state. Mode lookups return pointers into
 * the static kModes table, whose entries set_mode and passband_hz take.
 */
#include "rigctl/vfo_record.h"

#include "rigctl/names.h"

namespace rigctl {

namespace {

constexpr int kThru = 0, kUnknown = -1;
// By (filter AND 0x70) >> 4 and by filter AND 0x07, as the VFO panel names them.
constexpr std::array<int, 8> kSecondIfHz = {kThru, 2400, 2000, 500, 250, kUnknown, kUnknown, kUnknown};
constexpr std::array<int, 8> kThirdIfHz = {6000, 2400, 2000, 500, 250, kUnknown, kUnknown, kUnknown};
constexpr int kFmFilterHz = 8000;
constexpr uint8_t kFmNumber = 4;

}  // namespace

int64_t frequency_hz(const VfoRecord& r) {
  const uint32_t raw = uint32_t{r[1]} << 24 | uint32_t{r[2]} << 16 | uint32_t{r[3]} << 8 | r[4];
  // Widened to 64 bits first, since a large step count times 5 would overflow 32.
  return int64_t{static_cast<int32_t>(raw)} * 5 / 8;
}

int clarifier_hz(const VfoRecord& r, uint8_t on_bit) {
  if ((r[kVfoFlagsByte] & on_bit) == 0) return 0;
  const auto steps = static_cast<int16_t>(static_cast<uint16_t>(r[kClarifierByte] << 8 | r[kClarifierByte + 1]));
  // Bytes FF F0 are -16 steps, so -10 Hz.
  return steps * 5 / 8;
}

void set_frequency_10hz(VfoRecord& r, uint32_t tens_of_hz) {
  // 14.2 MHz comes in as 1420000 and is stored as 22720000 steps, which frequency_hz reads as
  // 14200000.
  const uint32_t raw = tens_of_hz * 16;
  for (size_t i = 0; i < 4; ++i) r[kFrequencyByte + i] = static_cast<uint8_t>(raw >> (24 - 8 * i));
}

const ModeInfo* find_mode(std::string_view name) {
  for (const ModeInfo& m : kModes)
    if (same_name(m.name, name)) return &m;
  return nullptr;
}

const ModeInfo* record_mode(const VfoRecord& r) {
  const uint8_t number = r[kModeByte] & 0x07;
  const bool other_side = (r[kFilterByte] & kOtherSideBit) != 0;
  for (const ModeInfo& m : kModes)
    if (m.mode_number == number && (!m.other_side || *m.other_side == other_side)) return &m;
  return nullptr;
}

void set_mode(VfoRecord& r, const ModeInfo& mode) {
  r[kModeByte] = static_cast<uint8_t>((r[kModeByte] & 0xF8) | mode.mode_number);
  // A mode without a side leaves bit 7 as it was; the filter codes below it stay either way.
  if (mode.other_side)
    r[kFilterByte] = static_cast<uint8_t>(*mode.other_side ? r[kFilterByte] | kOtherSideBit : r[kFilterByte] & ~kOtherSideBit);
}

int passband_hz(const VfoRecord& r, const ModeInfo& mode) {
  if (mode.mode_number == kFmNumber) return kFmFilterHz;
  int narrowest = 0;
  // Thru and unknown codes are skipped: 0x31 weighs 500 against 2400 and gives 500, 0x01 gives
  // 2400.
  for (int width : {kSecondIfHz[(r[kFilterByte] & 0x70) >> 4], kThirdIfHz[r[kFilterByte] & 0x07]})
    if (width > 0 && (narrowest == 0 || width < narrowest)) narrowest = width;
  return narrowest;
}

}  // namespace rigctl
