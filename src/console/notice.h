#pragma once
#include "console/globals.h"
#include "console/services.h"

namespace console {

// Shows the machine's current link notice in the bottom strip, in red, when it has changed
// since it was last drawn; an empty notice just erases the field. Leaves colour 15.
void ShowNotice(Globals& g, const Services& s);

}  // namespace console
