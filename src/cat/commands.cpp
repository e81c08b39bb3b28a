/*
 * Builds each command as a five-byte value and leaves the sending to the caller. Most carry a
 * single parameter in P4, so with_p4 zeroes the other three; the frequency, meter and message
 * commands fill their own positions. Parameters go in as given, so callers keep them in range.
 */
#include "cat/commands.h"

namespace cat {

namespace {
constexpr uint8_t kStatusBothRecords = 0x03, kFlagBytes = 0x01, kMessageP3 = 0x01, kMessageP4 = 0x1B;

Command with_p4(uint8_t p4, Opcode opcode) {
  return {0, 0, 0, p4, opcode};
}
}  // namespace

FrequencyParameters frequency_parameters(uint32_t tens_of_hz) {
  FrequencyParameters p{};
  for (uint8_t& byte : p) {
    // Each pass takes the lowest two digits: 1425000 (14.25 MHz) gives 00 50 42 01. Digits beyond
    // the eighth would be dropped.
    const uint32_t pair = tens_of_hz % 100;
    tens_of_hz /= 100;
    byte = static_cast<uint8_t>((pair / 10) << 4 | pair % 10);
  }
  return p;
}

uint8_t frequency_opcode(Vfo vfo) {
  return vfo == Vfo::A ? kSetVfoA : kSetVfoB;
}

Command set_frequency(Vfo vfo, uint32_t tens_of_hz) {
  const FrequencyParameters p = frequency_parameters(tens_of_hz);
  return {p[0], p[1], p[2], p[3], frequency_opcode(vfo)};
}

Command status_update() {
  return with_p4(kStatusBothRecords, kStatusUpdate);
}
Command read_meter(uint8_t meter_code) {
  return {meter_code, kMeterReadTail[0], kMeterReadTail[1], kMeterReadTail[2], kMeterReadTail[3]};
}
Command read_flags() {
  return with_p4(kFlagBytes, kReadFlags);
}
Command message_function(uint8_t function_code) {
  return {0, function_code, kMessageP3, kMessageP4, kMessage};
}
Command ptt(bool keyed) {
  return with_p4(keyed ? 1 : 0, kPtt);
}
Command split(bool on) {
  return with_p4(on ? 1 : 0, kSplit);
}
Command mode_set(uint8_t parameter) {
  return with_p4(parameter, kModeSet);
}
Command pacing(uint8_t ms_between_bytes) {
  return with_p4(ms_between_bytes, kPacing);
}

}  // namespace cat
