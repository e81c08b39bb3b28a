#pragma once
#include <termios.h>

#include "pc/serial_line.h"

namespace host {

// Speed and framing of a line written into a termios record, raw: no echo, no translation,
// no flow control, receiver on, modem control lines ignored. A baud of 0 keeps the speed the
// record has; a rate outside the table takes the nearest one in it.
void apply_line_settings(termios& t, const pc::LineSettings& settings);

// The speed (0 for one outside the table) and framing a termios record holds.
pc::LineSettings line_settings_of(const termios& t);

// What became of settings written to a device.
struct SettingsOutcome {
  int err = 0;             // errno of the call that failed; 0 when they were written
  pc::LineSettings asked;  // as written (the nearest rate)
  pc::LineSettings held;   // as the device reads them back
  bool taken() const { return err == 0 && asked == held; }
};

// The descriptor's settings read, changed as apply_line_settings() says, written and read
// back: a device may refuse some of them without a word (a pseudo-terminal keeps 8 bits
// without parity, many adapters have no mark or space parity).
SettingsOutcome set_line_settings(int fd, const pc::LineSettings& settings);

// Raises the modem lines asked for and drops the others. A pseudo-terminal has none and says
// ENOTTY or EINVAL, which is not an error here.
void set_modem_lines(int fd, bool dtr, bool rts);

// Waits, for timeout_ms at most, until what was written to fd has left; whatever is still
// stuck after that (a device that does not send) is dropped, so that closing it does not
// wait either.
void drain_output(int fd, int timeout_ms);

}  // namespace host
