#pragma once
#include <string>

namespace rigctl {

// The capabilities block clients ask for at connect (\dump_state, protocol version 1): one
// value or record a line, ending "done". Clients count its lines.
//
// No VFO is targetable, but a connection may switch VFOs (V): Hamlib's client then reads the
// split frequency with i, where with no way to reach VFO B it refuses on its own side; WSJT-X
// still names VFO B explicitly (S 1 VFOB, I). The levels are those the meters give.
std::string dump_state_text();

}  // namespace rigctl
