#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace radio {

// One line of the simulator's log: a command received, a reply sent, or a note (a discarded
// partial command, a fault at work).
struct LogEvent {
  enum class Kind { Received, Sent, Note };
  uint64_t at_us = 0;
  Kind kind = Kind::Note;
  std::vector<uint8_t> bytes;
  std::string meaning;
};

using LogSink = std::function<void(const LogEvent&)>;

std::string hex_bytes(const std::vector<uint8_t>& bytes);  // "00 95 41 01 0A"
// "12.345678 rx 00 95 41 01 0A | set VFO-A 14195.00 kHz", the time in seconds since origin_us.
std::string format_log_line(const LogEvent& event, uint64_t origin_us);

}  // namespace radio
