#pragma once

namespace host {

// Xlib's own answer to a protocol error is to end the process on the spot, past the
// termination chain: the serial port would stay open and the terminal raw. A late error
// while the window closes (a request for a window already gone) is harmless, so it is
// reported on stderr and the program goes on. Call before the window's video starts, so
// that the handler SDL chains to is this one.
void report_x_protocol_errors();

// The display connection lost (the X server gone): Xlib would end the process with exit code
// 1 past the termination chain. `release` puts the host's devices and terminal back first,
// from whichever thread found the loss, so it takes no lock; then the program ends with exit
// code 1 and says why.
void on_display_lost(void (*release)());

}  // namespace host
