#pragma once
#include <gtest/gtest.h>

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
#include "recorders.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/keyboard.h"
#include "screen/scripted_keys.h"
#include "screen/speaker.h"
#include "support/exit_code.h"

// A display that can be told to fail, as a host without a screen does.
class TestDisplay final : public screen::Display {
 public:
  bool open(const screen::Framebuffer&, std::string& why) override {
    if (fail) why = "no display here";
    return !fail;
  }
  void close() override {
    ++closes;
    if (on_close) on_close();
  }
  bool fail = false;
  int closes = 0;
  std::function<void()> on_close;
};

// The whole program in process: the console's PC with the simulated radio behind COM5 (paced
// at the line rate, on the virtual clock), a headless screen, scripted keys, recorded tones.
struct Rig {
  static constexpr uint64_t kMs = 1000, kSecond = 1'000'000;

  pc::VirtualClock clock;
  radio::Ft1000mpModel radio{7};
  radio::SimLine sim{clock, radio, /*paced=*/true};
  RecordingText text;
  ToneRecorder audio{clock};
  console::ConsolePc pc{{clock, text, audio, [](pc::Machine&, screen::Keyboard&) {
                           return std::make_unique<TestDisplay>();
                         }}};
  TestDisplay& display = static_cast<TestDisplay&>(*pc.display);
  TapLine& wire = static_cast<TapLine&>(pc.install_line(4, std::make_unique<TapLine>(clock, sim)));
  pc::Machine& machine = pc.machine;
  screen::Graphics& graphics = pc.graphics;
  mp::link::SerialDriver& driver = pc.driver;
  mp::link::Notices& notices = pc.notices;
  state::Globals& g = pc.g;
  console::Services& s = pc.s;
  screen::ScriptedKeys keys{clock, pc.keyboard};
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

// The cells of `text` at (x, y) show its glyphs in `colour`, every other pixel of the cells in
// `background`.
::testing::AssertionResult ShowsText(const screen::Framebuffer& f, int x, int y, std::string_view text,
                                     int colour, int background = 0);
// Every pixel of the rectangle, both corners included, has the colour.
::testing::AssertionResult Filled(const screen::Framebuffer& f, int x1, int y1, int x2, int y2, int colour);

inline constexpr std::string_view kStatusUpdate = "00 00 00 03 10";
inline constexpr std::string_view kReadFlags = "00 00 00 01 FA";

// The commands of one pass of the main loop with no key: status update, 14 meters, flags.
std::vector<std::string> OnePassCommands();
