// A small program in a real window: draws a known picture, then reads keys, printing each
// code on stdout and marking it on the screen, until Escape. Driven by window_e2e.sh.
#include <cstdio>
#include <iostream>

#include "host/host_clock.h"
#include "host/terminal/terminal_console.h"
#include "host/window/sdl_window.h"
#include "screen/graphics.h"
#include "screen/keyboard.h"

int main() {
  host::HostClock clock;
  pc::Machine machine{clock};
  host::TerminalConsole console;
  screen::Keyboard keyboard{machine, console};
  host::SdlWindow window{machine, clock, keyboard};
  screen::Graphics graphics{[&machine](int code) { machine.exit(code); }, console, window};
  try {
    graphics.init_graph(graphics.register_driver("SVGA256"), 3, "c:\\");
    graphics.set_color(15);
    graphics.rectangle(0, 0, 799, 599);
    graphics.set_fill_style(screen::FillPattern::Solid, 64);
    graphics.bar(100, 100, 199, 149);
    graphics.set_fill_style(screen::FillPattern::Solid, 14);
    graphics.bar(200, 100, 299, 149);
    graphics.set_fill_style(screen::FillPattern::Solid, 6);
    graphics.bar(300, 100, 399, 149);
    graphics.set_color(3);
    graphics.out_text_xy(100, 200, "\xDB\xDB mpconsole");
    machine.check_point();
    std::cout << "ready" << std::endl;
    for (int n = 0;; ++n) {
      const uint8_t code = keyboard.read_key();
      if (code == 27) machine.exit(0);
      // One mark per code: colour 2 for 0, colour 4 for the rest.
      graphics.set_fill_style(screen::FillPattern::Solid, code == 0 ? 2 : 4);
      graphics.bar(100 + 20 * n, 400, 109 + 20 * n, 409);
      std::cout << "code " << int{code} << std::endl;
    }
  } catch (const pc::ProgramExit& end) {
    if (!graphics.is_open() && end.code == 1) std::cerr << graphics.failure() << std::endl;
    std::cout << "exit " << end.code << std::endl;
    return end.code;
  }
}
