#pragma once
#include <cstdint>

#include "link/byte_string.h"
#include "link/notices.h"
#include "link/serial_driver.h"
#include "pc/machine.h"

namespace mp::link {

// One command, then its reply, over the serial driver. Every wait halts the virtual PC
// instead of spinning.
class CatExchange {
 public:
  // Beyond the time the reply's characters take on the line.
  static constexpr uint64_t kReplyMarginUs = 400'000;
  // After a reply timed out, what trickles in is dropped until the line is quiet this long.
  static constexpr uint64_t kQuietUs = 50'000;
  // A line that never goes quiet (noise, a device streaming at another rate) must not hold
  // the console: the discarding stops after this long, and the next command discards again.
  static constexpr uint64_t kQuietLimitUs = 1'000'000;

  CatExchange(pc::Machine& machine, SerialDriver& driver, Notices& notices);

  // Sends every byte of a copy of s, first byte first. Unread bytes are dropped just before
  // the first byte and again just before the last one: nothing received by then can be the
  // reply, since the radio answers only a whole command.
  void SendCatCommand(ByteString s);
  // Waits for n bytes and returns them; after the time limit returns what came, a shorter
  // string. Empty at once for n below 1.
  ByteString ReceiveCatReply(int16_t n);

 private:
  void WaitForQuietLine();

  pc::Machine& machine_;
  SerialDriver& driver_;
  Notices& notices_;
};

}  // namespace mp::link

