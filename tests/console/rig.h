#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/com_port_map.h"
#include "console/console_pc.h"
#include "console/program.h"
#include "link/cat_exchange.h"
#include "link/serial_driver.h"
#include "pc/virtual_clock.h"
#include "pc/machine.h"
#include "radio/ft1000mp_model.h"
#include "radio/sim_line.h"
#include "screen/graphics.h"
#include "screen/keyboard.h"
#include "support/exit_code.h"
#include "support/frame_matchers.h"
#include "support/headless_display.h"
#include "support/probe.h"
#include "support/recording_audio.h"
#include "support/recording_console.h"
#include "support/scripted_keys.h"
#include "support/tap_line.h"

// The whole program in process: the console's PC with the simulated radio behind COM5 (paced
// at the line rate, on the virtual clock), a headless screen, scripted keys, recorded tones.
struct Rig {
  static constexpr uint64_t kMs = 1000, kSecond = 1'000'000;

  pc::VirtualClock clock;
  radio::Ft1000mpModel radio{7};
  radio::SimLine sim{clock, radio, /*paced=*/true};
  RecordingConsole text;
  RecordingAudio audio{clock};
  console::ConsolePc pc{{clock, text, audio, [](pc::Machine&, screen::Keyboard&) {
                           return std::make_unique<HeadlessDisplay>();
                         }}};
  HeadlessDisplay& display = static_cast<HeadlessDisplay&>(*pc.display);
  TapLine& wire = static_cast<TapLine&>(pc.install_line(4, std::make_unique<TapLine>(clock, sim)));
  pc::Machine& machine = pc.machine;
  screen::Graphics& graphics = pc.graphics;
  mp::link::SerialDriver& driver = pc.driver;
  mp::link::Notices& notices = pc.notices;
  state::Globals& g = pc.g;
  console::Services& s = pc.s;
  ScriptedKeys keys{clock, pc.keyboard};
  Probe probe{clock};
  console::ComPortMap ports;

  Rig() {
    radio.state().s_meter_jitter = 0;
    ports[4] = {console::ComPort::Kind::Sim, {}};
    machine.add_source(keys);
    machine.add_source(probe);
  }

  uint64_t now() const { return clock.now_us(); }
  // Keys typed now, or at a moment to come; in the order of their times.
  void type(std::string_view chars, uint64_t at_us = 0) {
    for (char c : chars) keys.press_at(std::max(at_us, now()), static_cast<uint8_t>(c));
  }
  void press(screen::NamedKey key, uint64_t at_us = 0) {
    keys.press_at(std::max(at_us, now()), screen::named_key(key));
  }

  // Start-up with the simulated radio's port chosen.
  void start() {
    type("5");
    console::StartUp(g, s, ports);
  }
  // Runs a part of the program; the exit code when it ended the program, -1 when it returned.
  int ends(const std::function<void()>& part) { return ExitCodeOf(part); }
  int run() {
    return ends([this] { console::RunProgram(g, s, ports); });
  }
  void pass() { console::MainLoopPass(g, s); }

  const screen::Framebuffer& frame() const { return graphics.frame(); }

  // The bytes sent so far as 5-byte commands in hex, from command number `from` on. Gives the
  // UART the time to put out what it still holds.
  std::vector<std::string> commands(size_t from = 0) {
    machine.sleep_until(now() + 50 * kMs);
    std::vector<std::string> out;
    for (size_t i = from * 5; i + 5 <= wire.sent.size(); i += 5) {
      mp::link::ByteString c;
      for (size_t k = i; k < i + 5; ++k) c.append(wire.sent[k].byte);
      out.push_back(c.hex());
    }
    return out;
  }
  size_t command_count() const { return wire.sent.size() / 5; }
};

inline constexpr std::string_view kStatusUpdate = "00 00 00 03 10";
inline constexpr std::string_view kReadFlags = "00 00 00 01 FA";

// The commands of one pass of the main loop with no key: status update, 14 meters, flags.
std::vector<std::string> OnePassCommands();
