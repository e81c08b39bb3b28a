#pragma once
#include <termios.h>

#include "pc/serial_line.h"

namespace host {

// Speed and framing of a line written into a termios record, raw: no echo, no translation,
// no flow control, receiver on, modem control lines ignored. A baud of 0 keeps the speed the
// record has; a rate outside the table takes the nearest one in it.
void apply_line_settings(termios& t, const pc::LineSettings& settings);

// The same on a descriptor: its settings read, changed as above and written. 0 or the errno
// of the call that failed.
int set_line_settings(int fd, const pc::LineSettings& settings);

// Raises the modem lines asked for and drops the others. A pseudo-terminal has none and says
// ENOTTY or EINVAL, which is not an error here.
void set_modem_lines(int fd, bool dtr, bool rts);

}  // namespace host
