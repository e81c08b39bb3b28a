#pragma once
#include <unistd.h>

#include <mutex>
#include <string_view>
#include <vector>

#include "host/fd_reader.h"
#include "host/host_clock.h"
#include "pc/event_source.h"
#include "screen/keyboard.h"
#include "screen/terminal_keys.h"
#include "screen/text_console.h"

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

// The terminal as a key source: a reader thread takes the bytes as they come and wakes
// the clock; the main flow decodes them at its waiting points and fills the keyboard.
class TerminalKeys final : public pc::EventSource {
 public:
  TerminalKeys(int fd, HostClock& clock, screen::Keyboard& keyboard);
  ~TerminalKeys() override;
  TerminalKeys(const TerminalKeys&) = delete;
  TerminalKeys& operator=(const TerminalKeys&) = delete;

  void poll() override;
  // A lone escape byte becomes the Escape key when nothing follows it in time.
  uint64_t next_event_us() const override;

 private:
  FdReader::Wait read_keys(short revents);  // reader thread

  int fd_;
  HostClock& clock_;
  screen::Keyboard& keyboard_;
  screen::TerminalKeyDecoder decoder_;
  uint64_t escape_deadline_us_ = 0;
  std::mutex mutex_;
  std::vector<uint8_t> arrived_;  // guarded by mutex_
  std::vector<screen::HostKey> keys_;
  FdReader reader_;
};

}  // namespace host
