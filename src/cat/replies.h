#pragma once
#include <cstdint>
#include <span>

// What the radio answers, by the command: a fixed number of bytes with no length, delimiter or
// checksum, so only their count and form tell a reply.
namespace cat {

// 32 for the status update (both records), 16 for operating data, 5 for a meter reading, 6 for
// the flags; 0 for a command the radio does not answer.
int reply_length(std::span<const uint8_t> command);
inline bool answers(std::span<const uint8_t> command) {
  return reply_length(command) > 0;
}

// A meter reply's reading: the first of its four equal bytes.
inline uint8_t meter_reading(std::span<const uint8_t> reply) {
  return reply[0];
}

enum class ReplyForm {
  Good,
  // Framed right, but a VFO record holds what the radio cannot tune or a mode it does not have.
  OutOfRange,
  // Cannot be the radio's framing: a meter reading that is not four equal bytes and F7.
  Misframed,
};
ReplyForm reply_form(std::span<const uint8_t> command, std::span<const uint8_t> reply);

}  // namespace cat
