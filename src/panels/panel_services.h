#pragma once
#include "link/cat_exchange.h"
#include "screen/graphics.h"

namespace panels {

// What the panels use of the program's services: the CAT exchange and the graphics screen.
// The console supplies it.
struct PanelServices {
  mp::link::CatExchange& cat;
  screen::Graphics& graphics;
};

}  // namespace panels
