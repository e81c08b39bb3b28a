#pragma once
#include "link/cat_exchange.h"
#include "link/notices.h"
#include "link/serial_driver.h"
#include "panels/panel_services.h"
#include "pc/machine.h"
#include "screen/graphics.h"
#include "screen/keyboard.h"
#include "screen/speaker.h"
#include "screen/text_console.h"

namespace console {

// The services the main program's procedures call, as the console's PC wires them.
struct Services {
  pc::Machine& machine;
  mp::link::Notices& notices;
  mp::link::SerialDriver& driver;
  mp::link::CatExchange& cat;
  screen::Graphics& graphics;
  screen::Keyboard& keyboard;
  screen::Speaker& speaker;
  screen::TextConsole& text;

  panels::PanelServices panels() const { return {cat, graphics}; }
};

}  // namespace console
