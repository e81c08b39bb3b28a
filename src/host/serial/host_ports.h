#pragma once
#include <string>
#include <vector>

namespace host {

// An entry of /dev/serial/by-id and the device it leads to.
struct ByIdLink {
  std::string link;    // "/dev/serial/by-id/usb-..."
  std::string target;  // "/dev/ttyUSB0"
};

// The order in which the host's ports become COM1, COM2, ...: the by-id links sorted by name
// (a USB adapter keeps its place whatever number the kernel gave it), then the onboard UARTs
// by number (ttyS2 before ttyS10), less any that a by-id link already names.
std::vector<std::string> order_host_ports(std::vector<ByIdLink> by_id, std::vector<std::string> onboard);

// The machine's serial ports in that order. Onboard UARTs count only where a UART is really
// there; ports are probed without opening them where the kernel says so, since an open raises
// DTR and RTS on whatever hangs on the port.
std::vector<std::string> list_host_ports();

}  // namespace host
