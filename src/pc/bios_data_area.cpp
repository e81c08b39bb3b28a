/*
 * Keeps the BIOS data area as bytes and reads or writes little-endian words in it, including the
 * COM port bases. A base of 0x03F8 is stored as 0xF8, then 0x03.
 */
#include "pc/bios_data_area.h"

#include <cstddef>

namespace pc {

uint16_t BiosDataArea::read_word(uint16_t segment, uint16_t offset) const {
  // A word needs two bytes, so offset 254 is the last valid one. The sum is wider than 16 bits, so
  // 0xFFFF + 1 does not wrap to 0.
  if (segment != kSegment || offset + 1u >= bytes_.size()) return 0;
  return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1u] << 8));
}

void BiosDataArea::write_word(uint16_t segment, uint16_t offset, uint16_t value) {
  // A write outside the area is dropped without a report.
  if (segment != kSegment || offset + 1u >= bytes_.size()) return;
  bytes_[offset] = static_cast<uint8_t>(value & 0xFF);
  bytes_[offset + 1u] = static_cast<uint8_t>(value >> 8);
}

uint16_t BiosDataArea::com_base(int index) const {
  return read_word(kSegment, kComWordOffsets[static_cast<size_t>(index)]);
}

void BiosDataArea::set_com_base(int index, uint16_t base) {
  write_word(kSegment, kComWordOffsets[static_cast<size_t>(index)], base);
}

}  // namespace pc
