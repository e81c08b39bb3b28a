#pragma once
#include <array>
#include <cstdint>

namespace pc {

// The PC's serial ports COM1 to COM6: their usual base addresses and interrupt lines.
inline constexpr int kComPorts = 6;
inline constexpr std::array<uint16_t, kComPorts> kComBaseAddresses = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x5F8, 0x4F8};
inline constexpr std::array<int, kComPorts> kComIrqs = {4, 3, 4, 3, 4, 3};

}  // namespace pc
