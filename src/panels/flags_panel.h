#pragma once
#include "console/globals.h"
#include "console/services.h"

namespace panels {

// Reads the six flag bytes and draws the 42 labels, yellow (14) for a set bit and cyan (3) for
// a clear one. A reply that does not come whole draws nothing. Leaves colour 15.
void ShowStatusFlags(console::Globals& g, const console::Services& s);

}  // namespace panels
