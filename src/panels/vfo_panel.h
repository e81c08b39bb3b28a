#pragma once
#include <string_view>

#include "panels/panel_services.h"
#include "state/globals.h"

namespace panels {

// The status update: both VFO records in one 32-byte reply, stored into ReplyBuffer, then
// record A (positions 1 to 16) drawn. A reply that does not come whole is not stored and
// nothing is drawn: the fields keep what they showed, and VFO B keeps the last good record.
void ShowVfoAData(state::Globals& g, PanelServices s);
// Record B (positions 17 to 32) of the last status update; no radio traffic. Draws nothing
// before the first status update came whole.
void ShowVfoBData(state::Globals& g, PanelServices s);
// Draws the record whose byte 0 stands at first_position of ReplyBuffer, with its title at
// (255, title_row) and its fields in the five rows below. Leaves colour 15.
void DrawVfoRecord(state::Globals& g, PanelServices s, int first_position, int title_row,
                   std::string_view title);

}  // namespace panels
