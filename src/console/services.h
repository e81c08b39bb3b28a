#pragma once
#include "link/cat_exchange.h"
#include "link/serial_driver.h"
#include "pc/machine.h"
#include "screen/graphics.h"
#include "screen/keyboard.h"
#include "screen/speaker.h"
#include "screen/text_console.h"

namespace console {

// The services the program's procedures call, wired by the main (or by a test).
struct Services {
  pc::Machine& machine;
  mp::link::SerialDriver& driver;
  mp::link::CatExchange& cat;
  screen::Graphics& graphics;
  screen::Keyboard& keyboard;
  screen::Speaker& speaker;
  screen::TextConsole& text;
};

}  // namespace console
