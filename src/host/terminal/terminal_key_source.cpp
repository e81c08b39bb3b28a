#include "host/terminal/terminal_key_source.h"

#include <unistd.h>

#include <cerrno>

namespace host {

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
