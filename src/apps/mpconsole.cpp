// mpconsole: the console on the host. Wires the virtual PC to the host's serial ports, the
// terminal and an SDL window, then runs the program until it ends through termination.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/com_port_map.h"
#include "console/console_pc.h"
#include "console/line_notice_text.h"
#include "console/options.h"
#include "console/program.h"
#include "host/end_signals.h"
#include "host/host_clock.h"
#include "host/net/flrig_server.h"
#include "host/net/rigctl_listener.h"
#include "host/net/web_door.h"
#include "host/net/web_token.h"
#include "host/serial/closed_at_exit.h"
#include "host/serial/host_ports.h"
#include "host/serial/termios_line.h"
#include "host/sound/sdl_audio.h"
#include "host/terminal/raw_terminal.h"
#include "host/terminal/terminal_console.h"
#include "host/terminal/terminal_key_source.h"
#include "host/window/leak_suppressions.h"
#include "host/window/sdl_window.h"
#include "host/window/x11_errors.h"
#include "pc/com_ports.h"
#include "pc/machine.h"
#include "radio/ft1000mp_model.h"
#include "radio/sim_line.h"
#include "screen/keyboard.h"

namespace {

static_assert(std::char_traits<char>::length(console::kOpenServerNotice) <= mp::link::Notices::kWidth,
              "the open-server notice fits the strip");
static_assert(std::char_traits<char>::length(console::kOpenFlrigNotice) <= mp::link::Notices::kWidth,
              "the open-flrig notice fits the strip");
static_assert(std::char_traits<char>::length(console::kOpenWebNotice) <= mp::link::Notices::kWidth,
              "the open-web-view notice fits the strip");

// A fatal C++ error ends the program as an abort would look to the shell.
constexpr int kFatalExitCode = 128 + SIGABRT;

pc::Machine* the_machine = nullptr;

// Everything of the host that the program changed goes back, at every end.
void release_host() {
  host::TermiosLine::close_all();
  host::restore_terminal();
}

[[noreturn]] void on_terminate() {
  if (the_machine) the_machine->chain().run(kFatalExitCode);
  release_host();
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

std::string port_label(int index) {
  return "COM" + std::to_string(index + 1);
}

// A network door, served from the main flow's waits. Neither protocol has a password: an
// address beyond loopback is said where it is seen, and a door that cannot listen is a notice.
template <typename Door>
void OpenDoor(Door& door, const rigctl::ListenAddress& where, const char* name, const char* open_notice,
              console::ConsolePc& console_pc) {
  const pc::Outcome listening = door.start();
  if (!listening) {
    console_pc.notices.post_standing(listening.why());
    return;
  }
  console_pc.machine.add_source(door);
  if (!where.loopback()) {
    std::fprintf(stderr, "mpconsole: %s on %s is reachable from other hosts, with no password\n", name,
                 where.text().c_str());
    console_pc.notices.post_standing(open_notice);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<console::Options> options =
      console::parse_options(std::vector<std::string>(argv + 1, argv + argc), &error);
  if (!options) {
    std::fprintf(stderr, "mpconsole: %s (see mpconsole --help)\n", error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(console::usage_text().c_str(), stdout);
    return 0;
  }

  std::optional<std::string> web_token;
  if (options->web && options->web_token_file) {
    std::string why;
    web_token = host::read_token_file(*options->web_token_file, &why);
    if (!web_token) {
      std::fprintf(stderr, "mpconsole: %s\n", why.c_str());
      return 2;
    }
  }

  host::EndSignals end_signals;  // first: no thread may start before the signals are blocked
  host::HostClock clock;
  radio::Ft1000mpModel radio_model;
  host::RawTerminal raw_terminal;
  host::TerminalConsole text;
  host::SdlAudio audio;
  host::SdlWindow* window = nullptr;
  console::ConsolePc pc({clock, text, audio, [&](pc::Machine& machine, screen::Keyboard& keyboard) {
                           auto made = std::make_unique<host::SdlWindow>(machine, clock, keyboard);
                           window = made.get();
                           return made;
                         }});
  the_machine = &pc.machine;
  end_signals.attach([&](int sig) {
    pc.machine.note_signal(sig);
    clock.wake();
  });
  std::set_terminate(on_terminate);
  host::on_display_lost([] {
    host::restore_device_settings_now();
    host::restore_terminal();
  });

  const console::ComPortMap ports = console::build_com_port_map(std::getenv, host::list_host_ports());
  for (int i = 0; i < pc::kComPorts; ++i) {
    const console::ComPort& port = ports[static_cast<size_t>(i)];
    if (port.kind == console::ComPort::Kind::None) continue;  // no UART: the BIOS word stays 0
    if (port.kind == console::ComPort::Kind::Sim) {
      pc.install_line(i, std::make_unique<radio::SimLine>(pc.machine.clock(), radio_model, /*paced=*/true));
    } else {
      pc.install_line(i, std::make_unique<host::TermiosLine>(port.path, port_label(i),
                                                             console::line_notices_to(pc.notices), &clock));
    }
  }

  host::TerminalKeys terminal_keys(STDIN_FILENO, clock, pc.keyboard);
  pc.machine.add_source(terminal_keys);

  // The rig-control server: a port already taken is said in the notice strip, not fatal.
  std::optional<host::RigctlListener> rigctld;
  if (options->rigctld) {
    host::RigctlListenerSettings settings;
    settings.address = options->rigctld->address;
    settings.port = options->rigctld->port;
    rigctld.emplace(pc.radio_view, clock, settings);
    OpenDoor(*rigctld, *options->rigctld, "rigctld", console::kOpenServerNotice, pc);
  }
  std::optional<host::FlrigServer> flrig;
  if (options->flrig) {
    host::FlrigServerSettings settings;
    settings.address = options->flrig->address;
    settings.port = options->flrig->port;
    flrig.emplace(pc.radio_view, clock, settings);
    OpenDoor(*flrig, *options->flrig, "flrig", console::kOpenFlrigNotice, pc);
  }
  // The browser view: on its own thread, fed from the main flow's waiting points. It has a
  // token beyond loopback, so it says so in other words than the doors above.
  std::optional<host::WebDoor> web;
  if (options->web) {
    host::WebServerSettings settings;
    settings.address = options->web->address;
    settings.port = options->web->port;
    settings.token = web_token;
    web.emplace(pc.graphics.frame(), pc.notices, pc.radio_view, pc.keyboard, clock, settings);
    if (const pc::Outcome listening = web->start(); !listening) {
      pc.notices.post_standing(listening.why());
      web.reset();
    } else {
      pc.machine.add_source(*web);
      rigctl::ListenAddress bound = *options->web;
      bound.port = web->port();
      std::fprintf(stderr, "mpconsole: web view on http://%s/\n", bound.text().c_str());
      if (!bound.loopback()) {
        std::fprintf(stderr, "mpconsole: web view on %s is reachable from other hosts, token required\n",
                     bound.text().c_str());
        pc.notices.post_standing(console::kOpenWebNotice);
      }
    }
  }
  // Closing the window is Q, at the next point where no command is partly on the line.
  window->set_close_action([&] { pc.machine.request_end([&] { console::QuitProgram(pc.g, pc.s); }); });
  // A window destroyed under the program ends it as a lost display does, with exit code 1,
  // but at the next point where no command is partly on the line.
  window->set_lost_action([&] { pc.machine.request_end([&] { pc.machine.exit(1); }); });

  int code = 0;
  try {
    console::RunProgram(pc.g, pc.s, ports);
  } catch (const pc::ProgramExit& exit) {
    code = exit.code;
  }
  end_signals.stop();
  if (rigctld) pc.machine.remove_source(*rigctld);
  if (flrig) pc.machine.remove_source(*flrig);
  if (web) pc.machine.remove_source(*web);
  pc.machine.remove_source(terminal_keys);
  release_host();
  if (code == 1 && !pc.graphics.is_open())
    std::fprintf(stderr, "mpconsole: %s\n", pc.graphics.failure().c_str());
  return code;
}
