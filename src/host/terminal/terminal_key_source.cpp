#include "host/terminal/terminal_key_source.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace host {

TerminalKeys::TerminalKeys(int fd, HostClock& clock, screen::Keyboard& keyboard)
    : fd_(fd), clock_(clock), keyboard_(keyboard) {
  // A regular file cannot be watched; it never blocks either, so it is read at every look.
  input_ = clock_.watch(fd_, POLLIN, [this](short) { read_keys(); }) ? Input::Watched
           : errno == EPERM                                            ? Input::ReadAtEveryLook
                                                                       : Input::Ended;
}

TerminalKeys::~TerminalKeys() {
  if (input_ == Input::Watched) clock_.unwatch(fd_);
}

// Only once the wait saw input (or for a file), so that a blocking descriptor never blocks here.
void TerminalKeys::read_keys() {
  uint8_t bytes[256];
  const ssize_t n = ::read(fd_, bytes, sizeof bytes);
  if (n > 0) {
    arrived_.insert(arrived_.end(), bytes, bytes + n);
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    // End of input or a terminal gone: no more keys from here (the window still gives them),
    // and nothing left to end a wait over and over.
    if (input_ == Input::Watched) clock_.watch_for(fd_, 0);
    input_ = Input::Ended;
  }
}

void TerminalKeys::poll() {
  const bool watched = input_ == Input::Watched;
  const uint64_t looked_us = watched ? clock_.look() : 0;
  if (input_ == Input::ReadAtEveryLook) read_keys();
  // Nothing come and no sequence begun: nothing to decode and nothing due.
  if (arrived_.empty() && !decoder_.pending()) return;
  keys_.clear();
  for (const uint8_t b : arrived_) decoder_.feed(b, keys_);
  const uint64_t now = watched ? looked_us : clock_.now_us();
  if (!arrived_.empty() && decoder_.pending()) {
    escape_deadline_us_ = now + screen::TerminalKeyDecoder::kEscapeWaitUs;
  } else if (decoder_.pending() && now >= escape_deadline_us_) {
    decoder_.timeout(keys_);
  }
  arrived_.clear();
  for (const screen::HostKey& key : keys_) screen::deliver(keyboard_, key);
}

uint64_t TerminalKeys::next_event_us() const { return decoder_.pending() ? escape_deadline_us_ : pc::kNever; }

}  // namespace host
