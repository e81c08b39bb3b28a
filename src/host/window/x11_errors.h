#pragma once

namespace host {

// Xlib's own answer to a protocol error is to end the process on the spot, past the
// termination chain: the serial port would stay open and the terminal raw. A late error
// while the window closes (a request for a window already gone) is harmless, so it is
// reported on stderr and the program goes on. Call before the window's video starts, so
// that the handler SDL chains to is this one.
void report_x_protocol_errors();

// The window the program shows (an X window id; 0 for none). While it is watched, an error
// that names it as a window or drawable that does not exist says that another client has
// destroyed it: no window manager asked for a close. From then on, until another window is
// watched, errors are no longer reported: every request for the gone window fails, and the
// program is about to end.
void watch_window(unsigned long window);
// Another client destroyed the watched window (an error said so, or the window's own
// destroy event, noted with note_window_gone()).
bool window_gone();
void note_window_gone();

// The display connection lost (the X server gone): Xlib would end the process with exit code
// 1 past the termination chain. `release` puts the host's devices and terminal back first,
// from whichever thread found the loss, so it takes no lock; then the program ends with exit
// code 1 and says why.
void on_display_lost(void (*release)());

}  // namespace host
