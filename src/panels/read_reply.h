#pragma once
#include <cstdint>

#include "panels/panel_services.h"
#include "state/globals.h"

namespace panels {

// Sends CommandBuffer and waits for its n-byte reply. A reply that came whole is stored into
// ReplyBuffer and true returned; otherwise nothing is stored and false returned.
bool ReadReply(state::Globals& g, PanelServices s, int16_t n);

}  // namespace panels
