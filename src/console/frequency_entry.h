#pragma once
#include "state/globals.h"
#include "console/services.h"

// The frequency entry: five digits in kHz typed at the prompt become a set-frequency command.
namespace console {

// Each returns once five digits have been accepted, the command sent and the VFO's panel
// redrawn, with colour 15. There is no way out other than five digits (or the break key).
void EnterVfoAFrequency(state::Globals& g, Services& s);
void EnterVfoBFrequency(state::Globals& g, Services& s);

}  // namespace console
