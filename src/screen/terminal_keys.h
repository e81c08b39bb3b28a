#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "screen/key_table.h"

namespace screen {

// Turns the bytes a terminal sends in raw mode into key presses: characters, control
// characters (Ctrl+letter, Enter, Tab, Backspace, Ctrl-C as the break), and the escape
// sequences of xterm and the Linux console for the function, cursor and editing keys, with
// xterm's modifier parameter for Shift, Ctrl and Alt (ESC [ 1 ; 2 P is Shift+F1), and ESC [ Z
// for Shift+Tab. An escape byte followed by a character is Alt with that character (terminals
// that send Meta as an escape prefix). A lone escape byte is the Escape key once no further
// byte has come within kEscapeWaitUs.
class TerminalKeyDecoder {
 public:
  static constexpr uint64_t kEscapeWaitUs = 50'000;

  void feed(uint8_t byte, std::vector<HostKey>& out);
  // A sequence has begun and waits for its next byte.
  bool pending() const { return state_ != State::Ground; }
  // No further byte came in time: a lone escape is the Escape key, the rest is dropped.
  void timeout(std::vector<HostKey>& out);

 private:
  enum class State : uint8_t { Ground, Escape, Csi, LinuxFunction, Ss3 };

  void ground(uint8_t byte, std::vector<HostKey>& out);
  void finish(uint8_t final_byte, std::vector<HostKey>& out);

  State state_ = State::Ground;
  std::string params_;
};

}  // namespace screen
