#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "cat/modes.h"
#include "cat/vfo_record.h"

// What rig-control clients read from a VFO record and write to it, in their own words.
namespace rigctl {

// The clarifier offset in whole hertz, truncated toward zero, when the clarifier bit given
// (cat::kRxClarifierBit or cat::kTxClarifierBit) is set; else 0.
int clarifier_hz(const cat::VfoRecordBytes& record, uint8_t on_bit);

// A mode as the clients name it, and the radio's mode it stands for. The names and sides are
// those Hamlib's FT-1000MP backend reads and sets, so that every client sees the same mode for
// the same record: its CW is the radio's CW-R and the other way round.
struct ClientMode {
  std::string_view name;
  const cat::ModeCommandParameter* radio;
};

namespace detail {
// A name the radio does not have stops the build: the table's index past its end.
constexpr const cat::ModeCommandParameter* radio_mode(std::string_view radio_name) {
  size_t i = 0;
  while (i < cat::ModeCommandTable.size() && cat::ModeCommandTable[i].name != radio_name) ++i;
  return &cat::ModeCommandTable.at(i);
}
}  // namespace detail

inline constexpr std::array<ClientMode, cat::ModeCommandTable.size()> kClientModes = {{
    {"LSB", detail::radio_mode("LSB")},
    {"USB", detail::radio_mode("USB")},
    {"CWR", detail::radio_mode("CW")},
    {"CW", detail::radio_mode("CW-R")},
    {"AM", detail::radio_mode("AM")},
    {"SAL", detail::radio_mode("AM-sync")},
    {"FM", detail::radio_mode("FM")},
    {"RTTY", detail::radio_mode("RTTY-L")},
    {"RTTYR", detail::radio_mode("RTTY-U")},
    {"PKTLSB", detail::radio_mode("PKT-L")},
    {"PKTFM", detail::radio_mode("PKT-FM")},
}};

// By name, any case; null when the radio has no such mode.
const ClientMode* find_mode(std::string_view name);
// Null for the mode number the radio never sends.
const ClientMode* record_mode(const cat::VfoRecordBytes& record);
// As the mode command leaves the record; a mode with one side keeps the other-side bit.
void set_mode(cat::VfoRecordBytes& record, const ClientMode& mode);
// The narrower of the two IF filters in Hz; FM has its own 8 kHz filter. 0 when neither
// filter code is one the radio sends.
int passband_hz(const cat::VfoRecordBytes& record, const ClientMode& mode);

}  // namespace rigctl
