#pragma once
#include "console/globals.h"
#include "console/services.h"

namespace panels {

// Reads and draws the fourteen meter rows. Sets no drawing colour: the labels take the
// caller's colour, 15. When a reading does not come whole its row stays erased and the pass
// ends there, so that a silent radio costs one reply time limit per pass.
void ShowMeters(console::Globals& g, const console::Services& s);
// One read-meter exchange for MeterCode; CommandPart holds the four bytes behind the code.
// Sets MeterRawValue and MeterBarEnd and returns true when the 5-byte reply came whole;
// otherwise stores nothing, changes neither and returns false.
bool ReadMeter(console::Globals& g, const console::Services& s);

}  // namespace panels
