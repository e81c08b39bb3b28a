#pragma once
#include "state/globals.h"
#include "console/services.h"

namespace console {

// Shows the machine's current link notice in the bottom strip, in red, when it has changed
// since it was last drawn; an empty notice just erases the field. Leaves colour 15.
void ShowNotice(state::Globals& g, Services& s);

}  // namespace console
