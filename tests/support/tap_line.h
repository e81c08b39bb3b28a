#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/clock.h"
#include "pc/serial_line.h"

struct WireByte {
  uint8_t byte;
  uint64_t at_us;
  bool sent;  // from the UART to the line; else from the line to the UART
};

// Passes everything through to the real line and records the bytes both ways.
class TapLine final : public pc::SerialLine {
 public:
  TapLine(const pc::Clock& clock, pc::SerialLine& inner) : clock_(clock), inner_(inner) {}

  void open(const pc::LineSettings& s, bool dtr, bool rts) override { inner_.open(s, dtr, rts); }
  void close() override { inner_.close(); }
  bool is_open() const override { return inner_.is_open(); }
  void configure(const pc::LineSettings& s) override { inner_.configure(s); }
  void set_modem_lines(bool dtr, bool rts) override { inner_.set_modem_lines(dtr, rts); }
  void transmit(uint8_t byte) override {
    sent.push_back({byte, clock_.now_us(), true});
    both.push_back(sent.back());
    inner_.transmit(byte);
  }
  std::optional<uint8_t> receive() override {
    const std::optional<uint8_t> b = inner_.receive();
    if (b) {
      received.push_back({*b, clock_.now_us(), false});
      both.push_back(received.back());
    }
    return b;
  }
  void poll() override { inner_.poll(); }
  uint64_t next_event_us() const override { return inner_.next_event_us(); }

  std::vector<WireByte> sent, received;
  std::vector<WireByte> both;  // in the order they crossed

 private:
  const pc::Clock& clock_;
  pc::SerialLine& inner_;
};
