#pragma once
#include <cstdint>

#include "state/globals.h"
#include "console/services.h"
#include "console/com_port_map.h"

// The main program: start-up, the main loop and the key commands.
namespace console {

// Asks on the text screen for the port until a key 1 to 6 comes; sets ComPortIndex. The
// ports' descriptions are listed below the question so the operator knows which to press.
void AskComPort(state::Globals& g, Services& s, const ComPortMap& ports);
// Title, rule, the two hints and the ten menu items; leaves colour 64.
void DrawMenu(state::Globals& g, Services& s);
// One key check. Returns only while scanning is on, always with colour 15.
void HandleKeys(state::Globals& g, Services& s);
void SendMessageCommand(state::Globals& g, Services& s, uint8_t code);
[[noreturn]] void QuitProgram(state::Globals& g, Services& s);

// Everything before the main loop, in order: serial driver set up, the port question, the key
// sets, the link opened, the graphics screen with frame, legend and menu.
void StartUp(state::Globals& g, Services& s, const ComPortMap& ports);
// One pass of the main loop: a key check before each panel.
void MainLoopPass(state::Globals& g, Services& s);
// Start-up, then the main loop without end. The program ends only through termination.
[[noreturn]] void RunProgram(state::Globals& g, Services& s, const ComPortMap& ports);

}  // namespace console
