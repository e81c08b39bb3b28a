#pragma once
#include <cstdint>
#include <vector>

#include "host/host_clock.h"
#include "pc/event_source.h"
#include "screen/keyboard.h"
#include "screen/terminal_keys.h"

namespace host {

// The terminal as a key source: its descriptor is one of the clock's watched ones, so a key ends
// the wait under way and its bytes are taken in there; the main flow decodes them at its waiting
// points and fills the keyboard. A key check with no wait just before it looks for itself.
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
  void read_keys();

  enum class Input { Watched, ReadAtEveryLook, Ended };

  int fd_;
  HostClock& clock_;
  screen::Keyboard& keyboard_;
  Input input_ = Input::Ended;
  screen::TerminalKeyDecoder decoder_;
  uint64_t escape_deadline_us_ = 0;
  std::vector<uint8_t> arrived_;
  std::vector<screen::HostKey> keys_;
};

}  // namespace host
