#pragma once
#include "panels/panel_services.h"
#include "state/globals.h"

namespace panels {

// Reads the six flag bytes and draws the 42 labels, yellow (14) for a set bit and cyan (3) for
// a clear one. A reply that does not come whole draws nothing. Leaves colour 15.
void ShowStatusFlags(state::Globals& g, PanelServices s);

}  // namespace panels
