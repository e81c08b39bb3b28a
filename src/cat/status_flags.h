#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// The six status flag bytes of the read-flags reply, and what their bits mean.
namespace cat {

inline constexpr size_t kFlagBytesLength = 6;
using FlagBytes = std::array<uint8_t, kFlagBytesLength>;

struct StatusFlag {
  uint8_t byte;  // 0 to 5, the reply's byte
  uint8_t mask;
  std::string_view name;
};

// In reply order: byte 0 bit 0 first. Six bits mean nothing: 0x04 and 0x08 of byte 3, 0x02 and
// 0x04 of byte 4, 0x08 and 0x10 of byte 5.
inline constexpr std::array<StatusFlag, 42> StatusFlagTable = {{
    {0, 0x01, "split frequency operation"},
    {0, 0x02, "dual receive operation"},
    {0, 0x04, "antenna tuning in progress"},
    {0, 0x08, "CAT system activated"},
    {0, 0x10, "SUB VFO-B in use"},
    {0, 0x20, "keypad entry in progress"},
    {0, 0x40, "main receiver muted"},
    {0, 0x80, "PTT keyed (Tx active)"},
    {1, 0x01, "5-sec MEM CHK timer active"},
    {1, 0x02, "memory checking in progress"},
    {1, 0x04, "dual VFO tracking active"},
    {1, 0x08, "quick memory bank selected"},
    {1, 0x10, "memory tuning active"},
    {1, 0x20, "VFO operation"},
    {1, 0x40, "memory operation"},
    {1, 0x80, "general coverage reception"},
    {2, 0x01, "FAST tuning active"},
    {2, 0x02, "antenna tuner (ATU) in line"},
    {2, 0x04, "SUB VFO-B locked"},
    {2, 0x08, "MAIN VFO-A locked"},
    {2, 0x10, "squelch closed"},
    {2, 0x20, "scan direction (up/down)"},
    {2, 0x40, "scanning paused"},
    {2, 0x80, "auto memory write scanning active"},
    {3, 0x01, "2nd IF 455 kHz filter selection active"},
    {3, 0x02, "1st IF 8.2 MHz filter selection active"},
    {3, 0x10, "PTT keyed via CAT command"},
    {3, 0x20, "general coverage TX inhibit"},
    {3, 0x40, "key release timer active"},
    {3, 0x80, "Tx inhibited"},
    {4, 0x01, "RTTY Tx idle"},
    {4, 0x08, "grouped memory mode active"},
    {4, 0x10, "ANT B selected"},
    {4, 0x20, "RX ANT selected"},
    {4, 0x40, "PMS tuning active"},
    {4, 0x80, "AM synchronous mode active"},
    {5, 0x01, "sub receiver audio muted"},
    {5, 0x02, "main receiver audio muted"},
    {5, 0x04, "dual VFO tracking"},
    {5, 0x20, "VFO channel stepping"},
    {5, 0x40, "tuner wait (while tuning)"},
    {5, 0x80, "high SWR detected"},
}};

// The flags that the rig-control clients read and write.
inline constexpr const StatusFlag& kSplitFlag = StatusFlagTable[0];
inline constexpr const StatusFlag& kTxFlag = StatusFlagTable[7];
inline constexpr const StatusFlag& kCatPttFlag = StatusFlagTable[26];

inline bool flag_set(std::span<const uint8_t, kFlagBytesLength> bytes, const StatusFlag& f) {
  return (bytes[f.byte] & f.mask) == f.mask;
}
inline void set_flag(FlagBytes& bytes, const StatusFlag& f, bool on) {
  bytes[f.byte] = static_cast<uint8_t>(on ? bytes[f.byte] | f.mask : bytes[f.byte] & ~f.mask);
}

}  // namespace cat
