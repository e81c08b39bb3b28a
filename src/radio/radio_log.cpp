/*
 * Formats log events as single lines of text, with hex_bytes supplying the byte column.
 */
#include "radio/radio_log.h"

#include <cstdio>

namespace radio {

std::string hex_bytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  char cell[4];
  for (uint8_t b : bytes) {
    std::snprintf(cell, sizeof cell, "%02X", b);
    if (!text.empty()) text += ' ';
    text += cell;
  }
  return text;
}

std::string format_log_line(const LogEvent& event, uint64_t origin_us) {
  // An event from before the origin shows as 0.000000; the unsigned subtraction would otherwise
  // wrap.
  const uint64_t t = event.at_us >= origin_us ? event.at_us - origin_us : 0;
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%llu.%06llu", static_cast<unsigned long long>(t / 1'000'000),
                static_cast<unsigned long long>(t % 1'000'000));
  // Indexed by the enum's value, so the order must match LogEvent::Kind.
  static constexpr const char* kTags[] = {"rx", "tx", "--"};
  std::string line = std::string(stamp) + ' ' + kTags[static_cast<int>(event.kind)];
  if (!event.bytes.empty()) line += ' ' + hex_bytes(event.bytes);
  return line + " | " + event.meaning;
}

}  // namespace radio
