// mpconsole: the console on the host. Wires the virtual PC to the host's serial ports, the
// terminal and an SDL window, then runs the program until it ends through termination.
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console/globals.h"
#include "console/program.h"
#include "console/services.h"
#include "host/host_clock.h"
#include "host/host_ports.h"
#include "host/leak_suppressions.h"
#include "host/sdl_audio.h"
#include "host/sdl_window.h"
#include "host/terminal.h"
#include "host/termios_line.h"
#include "link/cat_exchange.h"
#include "link/serial_driver.h"
#include "pc/com_port_map.h"
#include "pc/machine.h"
#include "radio/ft1000mp_model.h"
#include "radio/sim_line.h"
#include "screen/graphics.h"
#include "screen/keyboard.h"
#include "screen/speaker.h"

namespace {

// A fatal C++ error ends the program as an abort would look to the shell.
constexpr int kFatalExitCode = 128 + SIGABRT;

pc::Machine* the_machine = nullptr;

// Everything of the host that the program changed goes back, at every end.
void ReleaseHost() {
  host::TermiosLine::close_all();
  host::restore_terminal();
}

[[noreturn]] void OnTerminate() {
  if (the_machine) the_machine->chain().run(kFatalExitCode);
  ReleaseHost();
  std::string what = "fatal error";
  try {
    if (const std::exception_ptr error = std::current_exception()) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    what += std::string(": ") + e.what();
  } catch (...) {
  }
  std::fprintf(stderr, "mpconsole: %s\n", what.c_str());
  std::_Exit(kFatalExitCode);
}

// SIGTERM and SIGHUP are taken by a thread of their own, which notes them for the main flow
// and wakes it, wherever it waits; the main flow then ends the program through the chain.
// Blocked before any other thread starts, so that every thread inherits the mask.
sigset_t EndSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void WatchSignals(pc::Machine& machine, host::HostClock& clock) {
  const sigset_t set = EndSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, &machine, &clock] {
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) == 0) {
        machine.note_signal(sig);
        clock.wake();
      }
    }
  }).detach();
}

std::string PortLabel(int index) {
  return "COM" + std::to_string(index + 1);
}

}  // namespace

int main() {
  host::HostClock clock;
  radio::Ft1000mpModel radio_model;
  // Declared before the machine, so that they outlive it; each line closes its device when it goes.
  std::vector<std::unique_ptr<pc::SerialLine>> lines;
  pc::Machine machine(clock);
  the_machine = &machine;
  WatchSignals(machine, clock);
  std::set_terminate(OnTerminate);

  const pc::ComPortMap ports = pc::build_com_port_map(std::getenv, host::list_host_ports());
  for (int i = 0; i < pc::kComPorts; ++i) {
    const pc::ComPort& port = ports[static_cast<size_t>(i)];
    if (port.kind == pc::ComPort::Kind::None) continue;  // no UART: the BIOS word stays 0
    if (port.kind == pc::ComPort::Kind::Sim) {
      lines.push_back(std::make_unique<radio::SimLine>(clock, radio_model, /*paced=*/true));
    } else {
      lines.push_back(
          std::make_unique<host::TermiosLine>(port.path, PortLabel(i), machine.notices(), &clock));
    }
    machine.install_uart(i, pc::kComBaseAddresses[static_cast<size_t>(i)], *lines.back());
  }

  host::RawTerminal raw_terminal;
  host::TerminalConsole text;
  screen::Keyboard keyboard(machine, text);
  host::TerminalKeys terminal_keys(STDIN_FILENO, clock, keyboard);
  machine.add_source(terminal_keys);
  host::SdlWindow window(machine, clock, keyboard);
  host::SdlAudio audio;
  screen::Graphics graphics(machine, text, window);
  screen::Speaker speaker(machine, audio);
  mp::link::SerialDriver driver(machine);
  mp::link::CatExchange cat(machine, driver);

  console::Globals g;
  const console::Services s{machine, driver, cat, graphics, keyboard, speaker, text};
  // Closing the window is Q, whatever the program is doing.
  window.set_close_action([&] { console::QuitProgram(g, s); });

  int code = 0;
  try {
    console::RunProgram(g, s, ports);
  } catch (const pc::ProgramExit& exit) {
    code = exit.code;
  }
  ReleaseHost();
  if (code == 1 && !graphics.is_open()) std::fprintf(stderr, "mpconsole: %s\n", graphics.failure().c_str());
  return code;
}
