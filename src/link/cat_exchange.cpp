#include "link/cat_exchange.h"

#include <algorithm>

namespace mp::link {

namespace {
constexpr const char* kNoReply = "no reply from radio";
}

CatExchange::CatExchange(pc::Machine& machine, SerialDriver& driver, Notices& notices)
    : machine_(machine), driver_(driver), notices_(notices) {}

void CatExchange::SendCatCommand(ByteString s) {
  const int n = s.length();
  for (int i = 1; i <= n; ++i) {
    if (i == 1) driver_.DiscardUnread();
    if (i == n) {
      // Nothing that has come in by now can answer this command: the radio has not got it whole.
      driver_.WaitTransmitterReady();
      driver_.DiscardUnread();
    }
    driver_.SerialSendByte(s[i]);
  }
}

ByteString CatExchange::ReceiveCatReply(int16_t n) {
  ByteString reply;
  if (n < 1) return reply;
  n = std::min<int16_t>(n, ByteString::kCapacity);
  const uint64_t char_us = driver_.CharTimeUs();
  // n characters, and the command's last byte, which may still be on its way out.
  const uint64_t deadline =
      machine_.clock().now_us() + (static_cast<uint64_t>(n) + 1) * char_us + kReplyMarginUs;

  if (!driver_.IsOpen()) {
    // No radio to wait for, but a console on a closed link must not spin on its panels.
    while (machine_.clock().now_us() < deadline) machine_.halt_until(deadline);
  } else {
    while (reply.length() < n) {
      if (driver_.SerialDataReady()) {
        reply.append(driver_.SerialReadByte());
      } else if (machine_.clock().now_us() < deadline) {
        machine_.halt_until(deadline);
      } else {
        break;
      }
    }
  }

  if (reply.length() == n) {
    notices_.clear();
    return reply;
  }
  // A line's own notice ("COM1: device lost") says more than ours.
  if (notices_.current().empty()) notices_.post(kNoReply);
  if (driver_.IsOpen()) WaitForQuietLine();
  return reply;
}

void CatExchange::WaitForQuietLine() {
  // The rest of a late reply must not become the head of the next one.
  const uint64_t give_up = machine_.clock().now_us() + kQuietLimitUs;
  uint64_t quiet_until = machine_.clock().now_us() + kQuietUs;
  driver_.DiscardUnread();
  for (;;) {
    const uint64_t now = machine_.clock().now_us();
    if (driver_.SerialDataReady()) {
      driver_.DiscardUnread();
      quiet_until = now + kQuietUs;
    }
    const uint64_t until = std::min(quiet_until, give_up);
    if (now >= until) break;
    machine_.halt_until(until);
  }
}

}  // namespace mp::link
