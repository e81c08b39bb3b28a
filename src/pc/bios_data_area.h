#pragma once
#include <array>
#include <cstdint>

#include "pc/com_ports.h"

namespace pc {

// Where the BIOS data area keeps the base word of COM(index + 1): COM1 to COM4 at offsets 0
// to 7, as on a PC; COM5 and COM6, which a PC BIOS does not list, in the intra-application
// communication area at 0xF0 and 0xF2. That second half is this machine's convention, and the
// serial driver reads it from here.
inline constexpr std::array<uint16_t, kComPorts> kComWordOffsets = {0x0000, 0x0002, 0x0004,
                                                                    0x0006, 0x00F0, 0x00F2};

// The BIOS data area at segment 0x0040.
class BiosDataArea {
 public:
  static constexpr uint16_t kSegment = 0x0040;

  // Reads a little-endian word at segment:offset; only segment 0x0040 exists here, other
  // segments read 0.
  uint16_t read_word(uint16_t segment, uint16_t offset) const;
  void write_word(uint16_t segment, uint16_t offset, uint16_t value);

  // Base address of COM(index + 1), index 0 to 5, wherever this machine keeps it.
  uint16_t com_base(int index) const;
  void set_com_base(int index, uint16_t base);

 private:
  std::array<uint8_t, 256> bytes_{};
};

}  // namespace pc
