#pragma once
#include <cstdint>

#include "console/globals.h"
#include "console/services.h"
#include "pc/com_port_map.h"

// The main program: start-up, the main loop and the key commands.
namespace console {

// Asks on the text screen for the port until a key 1 to 6 comes; sets ComPortIndex. The
// ports' descriptions are listed below the question so the operator knows which to press.
void AskComPort(Globals& g, const Services& s, const pc::ComPortMap& ports);
// Title, rule, the two hints and the ten menu items; leaves colour 64.
void DrawMenu(Globals& g, const Services& s);
// One key check. Returns only while scanning is on, always with colour 15.
void HandleKeys(Globals& g, const Services& s);
void SendMessageCommand(Globals& g, const Services& s, uint8_t code);
[[noreturn]] void QuitProgram(Globals& g, const Services& s);

// Everything before the main loop, in order: serial driver set up, the port question, the key
// sets, the link opened, the graphics screen with frame, legend and menu.
void StartUp(Globals& g, const Services& s, const pc::ComPortMap& ports);
// One pass of the main loop: a key check before each panel.
void MainLoopPass(Globals& g, const Services& s);
// Start-up, then the main loop without end. The program ends only through termination.
[[noreturn]] void RunProgram(Globals& g, const Services& s, const pc::ComPortMap& ports);

}  // namespace console
