#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "console/line_share.h"
#include "console/services.h"
#include "link/cat_exchange.h"
#include "link/notices.h"
#include "link/serial_driver.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/serial_line.h"
#include "rigctl/radio_view.h"
#include "screen/display.h"
#include "screen/graphics.h"
#include "screen/keyboard.h"
#include "screen/speaker.h"
#include "screen/text_console.h"
#include "state/globals.h"

namespace console {

// What the host, or a test, gives the console's PC: time, the text screen, the speaker's
// sound, and the graphics screen. The screen is made once the machine and the keyboard exist,
// since a window feeds them.
struct HostParts {
  pc::Clock& clock;
  screen::TextConsole& text;
  screen::AudioOut& audio;
  std::function<std::unique_ptr<screen::Display>(pc::Machine&, screen::Keyboard&)> make_display;
};

// The console's virtual PC and the services on it, the one place that wires them: the
// members are built in the order they are declared and go in the reverse order. The program
// runs on `g` and `s`.
struct ConsolePc {
  explicit ConsolePc(HostParts host);
  ConsolePc(const ConsolePc&) = delete;
  ConsolePc& operator=(const ConsolePc&) = delete;

  // Puts a line behind COM(index + 1) at its usual address. The PC keeps it until it goes,
  // after the machine, so no UART outlives its line.
  pc::SerialLine& install_line(int index, std::unique_ptr<pc::SerialLine> line);

  std::vector<std::unique_ptr<pc::SerialLine>> lines;
  pc::Machine machine;
  mp::link::Notices notices;
  screen::Keyboard keyboard;
  std::unique_ptr<screen::Display> display;
  screen::Graphics graphics;
  screen::Speaker speaker;
  mp::link::SerialDriver driver;
  mp::link::CatExchange cat;
  // The radio as rig-control clients see it, fed by the exchange; their writes share the line.
  rigctl::RadioView radio_view;
  RigctlShare share{radio_view, machine.clock()};
  SharedCommandSender shared_sender{cat};
  state::Globals g;
  Services s;
};

}  // namespace console
