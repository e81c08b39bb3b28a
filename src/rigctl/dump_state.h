#pragma once
#include <string>

namespace rigctl {

// The capabilities block clients ask for at connect (\dump_state, protocol version 1): one
// value or record a line, ending "done". Clients count its lines.
//
// It names no targetable VFO and no VFO switching, so clients say VFO B explicitly (S 1 VFOB,
// I) and a bare f always means the main VFO; the levels are those the meters give.
std::string dump_state_text();

}  // namespace rigctl
