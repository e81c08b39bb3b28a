#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace radio {

using CommandBytes = std::array<uint8_t, 5>;

// One 5-byte CAT command, four parameter bytes P1..P4 then the opcode, read for what it asks.
struct CatCommand {
  enum class Kind {
    StatusUpdate,   // 00 00 00 03 10: both VFO records, 32 bytes
    OperatingData,  // 00 00 00 02 10: the main VFO's record, 16 bytes
    ReadMeter,      // code 00 00 00 F7: the reading four times, then F7
    ReadFlags,      // 00 00 00 01 FA: 6 flag bytes; with P4 = 00: 3 flag bytes and the ID
    Pacing,         // 00 00 00 N 0E: N ms between reply bytes
    SetVfoA,        // P1..P4 BCD in 10 Hz units, least significant first, 0A
    SetVfoB,        // the same, 8A
    Function,       // 00 code 01 1B 70: message and contest-number functions
    Ptt,            // 00 00 00 01 0F keys the transmitter, 00 00 00 00 0F releases it
    Split,          // 00 00 00 01 01 split on, 00 00 00 00 01 off
    SetMode,        // 00 00 00 code 0C: the main VFO's mode
    Unknown,
  };

  Kind kind = Kind::Unknown;
  CommandBytes bytes{};
  uint8_t meter_code = 0;
  bool with_id = false;                 // ReadFlags
  uint8_t pacing_ms = 0;                // Pacing
  std::optional<uint32_t> frequency_hz; // SetVfoA/B; empty when a digit is not decimal
  uint8_t function_code = 0;            // Function
  bool on = false;                      // Ptt, Split
  uint8_t mode_code = 0;                // SetMode
};

// What the mode command's code sets in the VFO record: the mode number, and bit 7 of the IF
// filter byte for the modes that have two sides (empty: left as it is).
struct ModeSetting {
  uint8_t code;
  uint8_t mode_number;
  std::optional<bool> other_side;
  const char* name;
};
// Empty for a code the radio has no mode for.
std::optional<ModeSetting> mode_setting(uint8_t code);

CatCommand parse_command(const CommandBytes& bytes);

// Four packed-decimal bytes, least significant first, as a count of 10 Hz; empty when a digit is
// not decimal.
std::optional<uint32_t> decode_bcd_10hz(uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4);

// What the command means, for the log: "set VFO-A 14195.00 kHz".
std::string describe(const CatCommand& command);
std::string function_name(uint8_t code);
// "14195.00 kHz"
std::string khz_text(int64_t hz);

}  // namespace radio
