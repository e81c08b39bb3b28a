#pragma once
#include <array>
#include <cstdint>

#include "cat/opcodes.h"

// Every command the console and its clients send, built in one place.
namespace cat {

using Command = std::array<uint8_t, kCommandLength>;
// The four parameter bytes of a frequency command.
using FrequencyParameters = std::array<uint8_t, 4>;

enum class Vfo { A, B };

// Packed decimal, two digits a byte, least significant byte first. tens_of_hz below 10^8.
FrequencyParameters frequency_parameters(uint32_t tens_of_hz);
uint8_t frequency_opcode(Vfo vfo);  // 0A or 8A
Command set_frequency(Vfo vfo, uint32_t tens_of_hz);

Command status_update();  // both VFO records
Command read_meter(uint8_t meter_code);  // the code goes first, at kMeterCodeAt
inline constexpr size_t kMeterCodeAt = 0;
Command read_flags();  // the six flag bytes
Command message_function(uint8_t function_code);
Command ptt(bool keyed);
Command split(bool on);
Command mode_set(uint8_t parameter);  // a ModeCommandTable parameter
Command pacing(uint8_t ms_between_bytes);

// The meter read's four bytes after its code: the console keeps them apart and joins each code
// in front.
inline constexpr std::array<uint8_t, 4> kMeterReadTail = {0x00, 0x00, 0x00, kReadMeter};

}  // namespace cat
