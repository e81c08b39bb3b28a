#pragma once
#include <array>
#include <cstdint>
#include <string_view>

// The radio frames its commands by count alone: four parameter bytes, then the opcode, five
// bytes in all, sent first byte first.
namespace cat {

inline constexpr size_t kCommandLength = 5;
// Positions in a command, from 0: the parameters P1 to P4, then the opcode.
inline constexpr size_t kOpcodeAt = 4, kLastParameterAt = 3;

enum Opcode : uint8_t {
  kSplit = 0x01,         // P4: 1 on, 0 off
  kSetVfoA = 0x0A,       // P1-P4: the frequency in packed decimal
  kModeSet = 0x0C,       // P4: a mode command parameter
  kPacing = 0x0E,        // P4: milliseconds between reply bytes
  kPtt = 0x0F,           // P4: 1 keyed, 0 released
  kStatusUpdate = 0x10,  // P4: 03 both VFO records, 02 the main VFO's
  kMessage = 0x70,       // P2: the function code; P3 P4 are 01 1B
  kSetVfoB = 0x8A,       // as kSetVfoA
  kReadMeter = 0xF7,     // P1: the meter code
  kReadFlags = 0xFA,     // P4: 01 the six flag bytes
};

// A byte the radio takes as nothing when it ends up as an opcode: the filler the link puts
// ahead of a command to move it one byte along the radio's framing.
inline constexpr uint8_t kNothingByte = 0x00;

struct OpcodeName {
  Opcode opcode;
  std::string_view name;
};

inline constexpr std::array<OpcodeName, 10> kOpcodeNames = {{
    {kSplit, "split"},
    {kSetVfoA, "set VFO-A frequency"},
    {kModeSet, "mode"},
    {kPacing, "pacing"},
    {kPtt, "PTT"},
    {kStatusUpdate, "status update"},
    {kMessage, "message function"},
    {kSetVfoB, "set VFO-B frequency"},
    {kReadMeter, "read meter"},
    {kReadFlags, "read flags"},
}};

// Empty for an opcode the console never sends.
std::string_view opcode_name(uint8_t opcode);

}  // namespace cat
