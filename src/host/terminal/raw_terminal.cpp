#include "host/terminal/raw_terminal.h"

#include <termios.h>

#include <csignal>

namespace host {

namespace {

// What enter_raw_terminal found; kept where a terminate or signal handler can reach it.
termios saved_modes;
int saved_fd = -1;
volatile std::sig_atomic_t modes_changed = 0;

}  // namespace

void enter_raw_terminal(int fd) {
  if (modes_changed || isatty(fd) != 1 || tcgetattr(fd, &saved_modes) != 0) return;
  termios raw = saved_modes;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  saved_fd = fd;
  if (tcsetattr(fd, TCSANOW, &raw) == 0) modes_changed = 1;
}

void restore_terminal() {
  if (!modes_changed) return;
  tcsetattr(saved_fd, TCSANOW, &saved_modes);
  modes_changed = 0;
}

}  // namespace host
