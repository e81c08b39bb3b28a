/*
 * Turns a meter code into its table position by linear search.
 */
#include "cat/meters.h"

namespace cat {

std::optional<size_t> meter_index(uint8_t code) {
  for (size_t i = 0; i < MeterTable.size(); ++i)
    if (MeterTable[i].code == code) return i;
  return std::nullopt;
}

}  // namespace cat
