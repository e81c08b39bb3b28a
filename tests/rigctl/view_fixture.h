#pragma once
#include <string>
#include <vector>

#include "rigctl/radio_view.h"
#include "rigctl/session.h"

// The radio's default state as the console would have read it: VFO A 14.195 MHz USB, VFO B
// 7.050 MHz LSB, 2.4 kHz filters, CAT and VFO operation flags, the main S-meter at 96.
inline const cat::VfoRecordBytes kRecordA = {0x00, 0x01, 0x5A, 0x8E, 0xC0, 0x00, 0x00, 0x01, 0x11, 0, 0, 0, 0, 0, 0, 0};
inline const cat::VfoRecordBytes kRecordB = {0x00, 0x00, 0xAC, 0x1E, 0x80, 0x00, 0x00, 0x00, 0x11, 0, 0, 0, 0, 0, 0, 0};
inline const cat::FlagBytes kFlags = {0x08, 0x20, 0x10, 0x00, 0x00, 0x00};

inline void read_everything(rigctl::RadioView& view, uint64_t now_us = 0) {
  view.status_update(view.command_sent(), kRecordA, kRecordB, now_us);
  view.flags_read(view.command_sent(), kFlags, now_us);
  for (const auto& [code, _] : cat::MeterTable) view.meter_read(code, code == 0x00 ? 96 : 0, now_us);
}

// What the exchange takes from the view at one free moment of the line: every command. The
// radio answers each read with the default state, or (answering false) gives no usable reply.
inline std::vector<cat::Command> drain(rigctl::RadioView& view, uint64_t now_us = 0, bool answering = true) {
  std::vector<cat::Command> out;
  while (auto c = view.take_command(now_us)) {
    out.push_back(c->command);
    const auto item = rigctl::item_read_by(c->command);
    if (!item) continue;
    if (!answering) {
      view.read_failed(item, now_us);
    } else if (*item == rigctl::kVfoItem) {
      view.status_update(c->sequence, kRecordA, kRecordB, now_us);
    } else if (*item == rigctl::kFlagsItem) {
      view.flags_read(c->sequence, kFlags, now_us);
    } else {
      view.meter_read(c->command[0], c->command[0] == 0x00 ? 96 : 0, now_us);
    }
  }
  return out;
}

// A client's bytes, answered with the line free after each answer, as the console would give
// it: the answers and every command that went out.
inline std::string converse(rigctl::RadioView& view, rigctl::Session& session, const std::string& bytes,
                            std::vector<cat::Command>* wire, uint64_t now_us = 0) {
  std::string out = session.receive(bytes, now_us);
  for (int i = 0; i < 100 && session.waiting(); ++i) {
    for (const auto& c : drain(view, now_us)) wire->push_back(c);
    out += session.resume(now_us);
  }
  return out;
}
