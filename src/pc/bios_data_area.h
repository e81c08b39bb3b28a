#pragma once
#include <array>
#include <cstdint>

namespace pc {

// The BIOS data area at segment 0x0040. The four serial-port words stand at offsets 0 to 7.
// COM5 and COM6, which a PC BIOS does not list, stand in the intra-application
// communication area at offsets 0xF0 and 0xF2: our convention, read by the serial driver.
class BiosDataArea {
 public:
  static constexpr uint16_t kSegment = 0x0040;
  static constexpr uint16_t kComWordsOffset = 0x0000;
  static constexpr uint16_t kExtraComWordsOffset = 0x00F0;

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
