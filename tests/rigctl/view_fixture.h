#pragma once
#include <vector>

#include "rigctl/radio_view.h"

// The radio's default state as the console would have read it: VFO A 14.195 MHz USB, VFO B
// 7.050 MHz LSB, 2.4 kHz filters, CAT and VFO operation flags, the main S-meter at 96.
inline const rigctl::VfoRecord kRecordA = {0x00, 0x01, 0x5A, 0x8E, 0xC0, 0x00, 0x00, 0x01, 0x11, 0, 0, 0, 0, 0, 0, 0};
inline const rigctl::VfoRecord kRecordB = {0x00, 0x00, 0xAC, 0x1E, 0x80, 0x00, 0x00, 0x00, 0x11, 0, 0, 0, 0, 0, 0, 0};
inline const rigctl::FlagBytes kFlags = {0x08, 0x20, 0x10, 0x00, 0x00, 0x00};

inline void read_everything(rigctl::RadioView& view) {
  view.status_update(view.command_sent(), kRecordA, kRecordB);
  view.flags_read(view.command_sent(), kFlags);
  for (uint8_t code : rigctl::kMeterCodes) view.meter_read(code, code == 0x00 ? 96 : 0);
}

inline std::vector<rigctl::CatCommand> drain(rigctl::RadioView& view) {
  std::vector<rigctl::CatCommand> out;
  while (auto c = view.take_write()) out.push_back(*c);
  return out;
}
