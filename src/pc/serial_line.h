#pragma once
#include <cstdint>
#include <optional>

#include "pc/event_source.h"

namespace pc {

enum class Parity { None, Odd, Even, Mark, Space };

// What the UART's divisor latch and LCR say about the line.
struct LineSettings {
  uint32_t baud = 0;       // 115200 / divisor; 0 while no divisor is loaded
  uint8_t data_bits = 5;   // 5 to 8
  Parity parity = Parity::None;
  uint8_t stop_bits = 1;   // 1 or 2 (2 stands for 1.5 with 5 data bits, as on the chip)

  uint32_t bits_per_char() const {
    return 1u + data_bits + (parity == Parity::None ? 0u : 1u) + stop_bits;
  }
  // One character's time on the line; 0 while no rate is set.
  uint64_t char_time_us() const { return baud == 0 ? 0 : (bits_per_char() * 1000000ull + baud / 2) / baud; }
  bool operator==(const LineSettings&) const = default;
};

// The host end of a UART: a termios device, the built-in simulated radio, a test peer.
// The UART keeps it open while MCR asserts DTR, RTS or OUT2. Main flow only.
class SerialLine : public EventSource {
 public:
  virtual void open(const LineSettings& settings, bool dtr, bool rts) = 0;
  virtual void close() = 0;
  virtual bool is_open() const = 0;
  virtual void configure(const LineSettings& settings) = 0;
  virtual void set_modem_lines(bool dtr, bool rts) = 0;
  // A byte leaves the UART's shift register for the line. A line may hold it until flush().
  virtual void transmit(uint8_t byte) = 0;
  // Hands on what transmit() holds: when the program meets the world's time, and when the
  // transmitter has gone quiet.
  virtual void flush() {}
  // The next byte that has arrived by the last poll(), if any.
  virtual std::optional<uint8_t> receive() = 0;
};

}  // namespace pc
