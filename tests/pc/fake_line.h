#pragma once
#include <deque>
#include <vector>

#include "pc/clock.h"
#include "pc/serial_line.h"

// A line whose far end the test plays: bytes sent are recorded with their time, bytes to
// receive are queued by the test.
class FakeLine final : public pc::SerialLine {
 public:
  explicit FakeLine(const pc::Clock& clock) : clock_(clock) {}

  void open(const pc::LineSettings& s, bool d, bool r) override {
    open_ = true;
    settings = s;
    dtr = d;
    rts = r;
    ++opens;
  }
  void close() override { open_ = false; }
  bool is_open() const override { return open_; }
  void configure(const pc::LineSettings& s) override { settings = s; }
  void set_modem_lines(bool d, bool r) override { dtr = d, rts = r; }
  void transmit(uint8_t byte) override { sent.push_back({byte, clock_.now_us()}); }
  std::optional<uint8_t> receive() override {
    if (incoming.empty()) return std::nullopt;
    const uint8_t b = incoming.front();
    incoming.pop_front();
    return b;
  }
  void poll() override { ++polls; }

  struct Sent {
    uint8_t byte;
    uint64_t at_us;
  };
  std::vector<Sent> sent;
  std::deque<uint8_t> incoming;
  pc::LineSettings settings;
  bool dtr = false, rts = false;
  int opens = 0, polls = 0;

 private:
  const pc::Clock& clock_;
  bool open_ = false;
};
