#include "host/terminal.h"

#include <termios.h>

#include <cerrno>
#include <csignal>
#include <string>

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

TerminalKeys::TerminalKeys(int fd, HostClock& clock, screen::Keyboard& keyboard)
    : fd_(fd), clock_(clock), keyboard_(keyboard) {
  // Without a reader the terminal gives no keys; the window still does.
  reader_.start({fd_, -1}, [this](short revents) { return read_keys(revents); });
}

TerminalKeys::~TerminalKeys() { reader_.stop(); }

FdReader::Wait TerminalKeys::read_keys(short revents) {
  if (revents == 0) return {fd_, -1};
  uint8_t bytes[256];
  const ssize_t n = ::read(fd_, bytes, sizeof bytes);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return {fd_, -1};
  if (n <= 0) return {};  // end of input: no more keys from here
  {
    std::lock_guard lock(mutex_);
    arrived_.insert(arrived_.end(), bytes, bytes + n);
  }
  clock_.wake();
  return {fd_, -1};
}

void TerminalKeys::poll() {
  std::vector<uint8_t> bytes;
  {
    std::lock_guard lock(mutex_);
    bytes.swap(arrived_);
  }
  keys_.clear();
  for (const uint8_t b : bytes) decoder_.feed(b, keys_);
  const uint64_t now = clock_.now_us();
  if (!bytes.empty() && decoder_.pending()) {
    escape_deadline_us_ = now + screen::TerminalKeyDecoder::kEscapeWaitUs;
  } else if (decoder_.pending() && now >= escape_deadline_us_) {
    decoder_.timeout(keys_);
  }
  for (const screen::HostKey& key : keys_) screen::deliver(keyboard_, key);
}

uint64_t TerminalKeys::next_event_us() const { return decoder_.pending() ? escape_deadline_us_ : pc::kNever; }

}  // namespace host
