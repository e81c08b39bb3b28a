#pragma once
#include "panels/panel_services.h"
#include "state/globals.h"

namespace panels {

// Reads and draws the fourteen meter rows. Sets no drawing colour: the labels take the
// caller's colour, 15. When a reading does not come whole its row stays erased and no further
// meter is read, so that a silent radio costs one reply time limit per pass; the labels of the
// rows below are drawn all the same.
void ShowMeters(state::Globals& g, PanelServices s);
// One read-meter exchange for MeterCode; CommandPart holds the four bytes behind the code.
// Sets MeterRawValue and MeterBarEnd and returns true when the 5-byte reply came whole;
// otherwise stores nothing, changes neither and returns false.
bool ReadMeter(state::Globals& g, PanelServices s);

}  // namespace panels
