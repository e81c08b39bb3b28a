/*
 * Wires the virtual PC's parts together and attaches serial lines to its UARTs.
 */
#include "console/console_pc.h"

#include "pc/com_ports.h"

namespace console {

ConsolePc::ConsolePc(HostParts host)
    : machine(host.clock),
      keyboard(machine, host.text),
      display(host.make_display(machine, keyboard)),
      graphics([this](int code) { machine.exit(code); }, host.text, *display),
      speaker(machine, host.audio),
      driver(machine),
      cat(machine, driver, notices),
      s{machine, notices, driver, cat, graphics, keyboard, speaker, host.text} {
  // share and shared_sender are built after cat, so they are hooked up here, once every member
  // exists.
  cat.set_share(&share);
  machine.add_source(shared_sender);
}

pc::SerialLine& ConsolePc::install_line(int index, std::unique_ptr<pc::SerialLine> line) {
  // The UART gets a reference to the heap object, which stays put when the vector grows and moves
  // its pointers.
  lines.push_back(std::move(line));
  machine.install_uart(index, pc::kComBaseAddresses[static_cast<size_t>(index)], *lines.back());
  return *lines.back();
}

}  // namespace console
