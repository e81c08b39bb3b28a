#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "pc/com_ports.h"

namespace console {

// What stands behind each of COM1 to COM6.
struct ComPort {
  enum class Kind { None, Device, Sim };
  Kind kind = Kind::None;
  std::string path;  // for Device

  // One line for the port list under the port question: "/dev/ttyUSB0",
  // "built-in simulated radio", "none".
  std::string describe() const;
};

using ComPortMap = std::array<ComPort, pc::kComPorts>;

// MPCONSOLE_COM1 .. MPCONSOLE_COM6 = a device path, "sim" or "none". Unset: COM1 to COM4 take
// the host's serial ports in the order given (USB adapters first, then onboard UARTs), COM5
// is the simulated radio and COM6 is none.
ComPortMap build_com_port_map(const std::function<const char*(const char*)>& getenv_fn,
                              const std::vector<std::string>& host_ports);

}  // namespace console
