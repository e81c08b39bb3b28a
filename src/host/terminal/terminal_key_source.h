#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/host_clock.h"
#include "host/terminal/fd_reader.h"
#include "pc/event_source.h"
#include "screen/keyboard.h"
#include "screen/terminal_keys.h"

namespace host {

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
