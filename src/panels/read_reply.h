#pragma once
#include "panels/panel_services.h"
#include "state/globals.h"

namespace panels {

// Sends CommandBuffer and waits for its reply, as long as the radio makes it. A reply that came
// whole is stored into ReplyBuffer and true returned; otherwise nothing is stored and false
// returned.
bool ReadReply(state::Globals& g, PanelServices s);

}  // namespace panels
