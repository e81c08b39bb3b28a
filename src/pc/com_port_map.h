#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pc {

// What stands behind each of COM1 to COM6.
struct ComPort {
  enum class Kind { None, Device, Sim };
  Kind kind = Kind::None;
  std::string path;  // for Device

  // One line for the port list under the port question: "/dev/ttyUSB0",
  // "built-in simulated radio", "none".
  std::string describe() const;
};

inline constexpr int kComPorts = 6;
inline constexpr std::array<uint16_t, kComPorts> kComBaseAddresses = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x5F8, 0x4F8};
inline constexpr std::array<int, kComPorts> kComIrqs = {4, 3, 4, 3, 4, 3};

using ComPortMap = std::array<ComPort, kComPorts>;

// MPCONSOLE_COM1 .. MPCONSOLE_COM6 = a device path, "sim" or "none". Unset: COM1 to COM4 take
// the host's serial ports in the order given (USB adapters first, then onboard UARTs), COM5
// is the simulated radio and COM6 is none.
ComPortMap build_com_port_map(const std::function<const char*(const char*)>& getenv_fn,
                              const std::vector<std::string>& host_ports);

}  // namespace pc
