#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// The radio's own commands for what clients write: P1 P2 P3 P4 and the opcode, as the
// console sends its own.
namespace rigctl {

using CatCommand = std::array<uint8_t, 5>;

enum class Vfo { A, B };

// 0A (VFO A) or 8A (VFO B): the frequency in 10 Hz units as packed decimal, least significant
// byte first, as the console's frequency entry sends it. tens_of_hz below 10^8.
CatCommand set_frequency_command(Vfo vfo, uint32_t tens_of_hz);
CatCommand ptt_command(bool on);    // 0F
CatCommand split_command(bool on);  // 01
CatCommand mode_command(uint8_t set_code);  // 0C

}  // namespace rigctl
