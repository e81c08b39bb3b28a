#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "pc/machine.h"
#include "screen/text_console.h"

namespace screen {

// A BIOS key: the character code and the scan code. Extended keys have character code 0.
struct BiosKey {
  uint8_t ascii = 0;
  uint8_t scan = 0;
  bool operator==(const BiosKey&) const = default;
};

// The BIOS keyboard as the program sees it: a buffer of 15 keys, fed by the host's key sources
// at the machine's waiting points. Keys typed past a full buffer (a paste, keys typed during a
// long tone) wait in the host's queue, in order, and go into the buffer as it drains.
class Keyboard {
 public:
  static constexpr int kBufferKeys = 15;
  // What the host's queue holds at most: a day of invalid keys at ten seconds each. Only
  // input without end (a device's noise piped into the terminal) reaches it.
  static constexpr size_t kWaitingKeys = 8640;

  Keyboard(pc::Machine& machine, TextConsole& console);

  // Key waiting: true when the buffer holds a key, a second code is held or a break is
  // pending. Never waits for a key; it is a waiting point of the machine.
  bool key_pressed();
  // Waits without spinning, no echo. An extended key comes as 0, its scan code held for the
  // next read. After Ctrl-Break: empties the buffer, writes "^C" on the text console and ends
  // the program with exit code 255.
  uint8_t read_key();
  // Empties the buffer and the host's queue (keys typed so far); a held second code stays.
  void FlushKeyboard();

  // Host side. A full buffer leaves the key in the host's queue.
  void push(BiosKey key);
  void press_break() { break_pressed_ = true; }
  int buffered() const { return count_; }
  size_t waiting() const { return waiting_.size(); }

 private:
  bool ready() const;
  void put(BiosKey key);

  pc::Machine& machine_;
  TextConsole& console_;
  std::array<BiosKey, kBufferKeys> buffer_{};
  int head_ = 0, count_ = 0;
  std::deque<BiosKey> waiting_;  // the host's queue, behind a full buffer
  std::optional<uint8_t> held_second_code_;
  bool break_pressed_ = false;
};

}  // namespace screen
