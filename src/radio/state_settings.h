#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "radio/radio_state.h"

namespace radio {

// The radio's state as text settings, "key=value", shared by mpsim's options and its state file:
//   vfo_a_hz=14195000  mode_a=USB  record_a=00 01 5A 8E C0 ...  meter_00=96  flags=08 20 10 00 00 00
// Each setter throws std::invalid_argument with a message that names the fault.
void apply_setting(RadioState& state, std::string_view key, std::string_view value);

// One setting a line; blank lines and lines starting with '#' are skipped. Throws
// std::runtime_error "name:line: message".
void read_state(RadioState& state, std::istream& in, const std::string& name);
void load_state_file(RadioState& state, const std::string& path);

struct SettingInfo {
  std::string_view key;
  std::string_view value;  // what it takes, e.g. "HZ"
  std::string_view help;
};
// Every key, in a sensible order for --help.
std::vector<SettingInfo> setting_list();

// "08 20 10", "08,20,10" or "082010". Throws std::invalid_argument.
std::vector<uint8_t> parse_hex_bytes(std::string_view text);
// Decimal, or hex with 0x. Throws std::invalid_argument when out of lo..hi.
int64_t parse_number(std::string_view text, int64_t lo, int64_t hi);

}  // namespace radio
