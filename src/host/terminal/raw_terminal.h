#pragma once
#include <unistd.h>

namespace host {

// Raw and without echo while the program runs: keys come one by one, Ctrl-C as a byte.
// Does nothing when fd is not a terminal. Output processing stays on, so that a plain
// line end on stderr still starts a new line.
void enter_raw_terminal(int fd = STDIN_FILENO);
// Puts back the terminal modes of before. Safe at every end, more than once, and from a
// terminate or signal handler (it only calls tcsetattr).
void restore_terminal();

// The scoped form of the two above.
class RawTerminal {
 public:
  explicit RawTerminal(int fd = STDIN_FILENO) { enter_raw_terminal(fd); }
  ~RawTerminal() { restore_terminal(); }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
};

}  // namespace host
