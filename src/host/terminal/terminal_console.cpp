#include "host/terminal/terminal_console.h"

#include <cerrno>
#include <string>

namespace host {

void TerminalConsole::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone: nothing left to tell it
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void TerminalConsole::clear() {
  if (ansi_) write_all("\x1b[2J\x1b[H");
}

void TerminalConsole::place_cursor(int column, int row) {
  if (ansi_) write_all("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
}

// In raw mode the terminal does not turn a line feed into a new line by itself.
void TerminalConsole::write_line(std::string_view text) {
  std::string line(text);
  line += ansi_ ? "\r\n" : "\n";
  write_all(line);
}

}  // namespace host
