/*
 * Builds five-byte radio commands with the parameters first and the opcode last; arguments are not
 * range-checked here.
 */
#include "rigctl/cat_writes.h"

namespace rigctl {

namespace {
constexpr uint8_t kOpVfoA = 0x0A, kOpVfoB = 0x8A, kOpPtt = 0x0F, kOpSplit = 0x01, kOpMode = 0x0C;
}

CatCommand set_frequency_command(Vfo vfo, uint32_t tens_of_hz) {
  CatCommand c{0, 0, 0, 0, vfo == Vfo::A ? kOpVfoA : kOpVfoB};
  // 14,195,000 Hz arrives as 1419500 and leaves as 00 95 41 01; digits beyond the eighth are
  // dropped.
  for (size_t i = 0; i < 4; ++i) {
    const uint32_t pair = tens_of_hz % 100;
    tens_of_hz /= 100;
    c[i] = static_cast<uint8_t>((pair / 10) << 4 | pair % 10);
  }
  return c;
}

CatCommand ptt_command(bool on) { return {0, 0, 0, static_cast<uint8_t>(on ? 1 : 0), kOpPtt}; }
CatCommand split_command(bool on) { return {0, 0, 0, static_cast<uint8_t>(on ? 1 : 0), kOpSplit}; }
CatCommand mode_command(uint8_t set_code) { return {0, 0, 0, set_code, kOpMode}; }

}  // namespace rigctl
