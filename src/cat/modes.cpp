/*
 * Finds a mode's table entry from the command's parameter or from what a record shows.
 */
#include "cat/modes.h"

namespace cat {

const ModeCommandParameter* mode_parameter(uint8_t parameter) {
  for (const ModeCommandParameter& m : ModeCommandTable)
    if (m.parameter == parameter) return &m;
  return nullptr;
}

const ModeCommandParameter* record_mode(uint8_t mode_number, bool other_side) {
  // An entry without a side matches either bit: number 1 is USB regardless, number 2 with true is
  // CW-R.
  for (const ModeCommandParameter& m : ModeCommandTable)
    if (m.mode_number == mode_number && (!m.other_side || *m.other_side == other_side)) return &m;
  return nullptr;
}

}  // namespace cat
