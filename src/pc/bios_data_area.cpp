#include "pc/bios_data_area.h"

namespace pc {

uint16_t BiosDataArea::read_word(uint16_t segment, uint16_t offset) const {
  if (segment != kSegment || offset + 1u >= bytes_.size()) return 0;
  return static_cast<uint16_t>(bytes_[offset] | (bytes_[offset + 1u] << 8));
}

void BiosDataArea::write_word(uint16_t segment, uint16_t offset, uint16_t value) {
  if (segment != kSegment || offset + 1u >= bytes_.size()) return;
  bytes_[offset] = static_cast<uint8_t>(value & 0xFF);
  bytes_[offset + 1u] = static_cast<uint8_t>(value >> 8);
}

static uint16_t com_word_offset(int index) {
  return static_cast<uint16_t>(index < 4 ? BiosDataArea::kComWordsOffset + 2 * index
                                         : BiosDataArea::kExtraComWordsOffset + 2 * (index - 4));
}

uint16_t BiosDataArea::com_base(int index) const { return read_word(kSegment, com_word_offset(index)); }

void BiosDataArea::set_com_base(int index, uint16_t base) { write_word(kSegment, com_word_offset(index), base); }

}  // namespace pc
