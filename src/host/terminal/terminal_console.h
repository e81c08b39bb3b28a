#pragma once
#include <unistd.h>

#include <string_view>

#include "screen/text_console.h"

namespace host {

// The text screen on the terminal: ANSI clear and cursor placement. On something that is
// not a terminal (a pipe, a file) only the lines are written.
class TerminalConsole final : public screen::TextConsole {
 public:
  explicit TerminalConsole(int fd = STDOUT_FILENO) : TerminalConsole(fd, isatty(fd) == 1) {}
  TerminalConsole(int fd, bool ansi) : fd_(fd), ansi_(ansi) {}

  void clear() override;
  void place_cursor(int column, int row) override;
  void write_line(std::string_view text) override;

 private:
  void write_all(std::string_view bytes);

  int fd_;
  bool ansi_;
};

}  // namespace host
