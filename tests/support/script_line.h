#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "pc/clock.h"
#include "pc/serial_line.h"

// The far end of a UART, played by the test on the virtual clock. Bytes sent are recorded with
// their times. Bytes to receive are put in `incoming` at once, or queued with the time they
// arrive. `answer`, when set, sees each whole 5-byte command and gives the reply, which starts
// once the command's last byte has crossed the line and follows one character time per byte.
class ScriptLine final : public pc::SerialLine {
 public:
  using Bytes = std::vector<uint8_t>;

  explicit ScriptLine(const pc::Clock& clock) : clock_(clock) {}

  void open(const pc::LineSettings& s, bool d, bool r) override {
    open_ = true;
    settings = s;
    dtr = d;
    rts = r;
  }
  void close() override { open_ = false; }
  bool is_open() const override { return open_; }
  void configure(const pc::LineSettings& s) override { settings = s; }
  void set_modem_lines(bool d, bool r) override { dtr = d, rts = r; }

  void transmit(uint8_t byte) override {
    sent.push_back(byte);
    sent_at_us.push_back(clock_.now_us());
    frame_.push_back(byte);
    if (frame_.size() < 5) return;
    commands.push_back(frame_);
    if (answer) {
      const uint64_t char_us = std::max<uint64_t>(settings.char_time_us(), 1);
      // The last byte has just entered the shift register: it takes one character time.
      uint64_t due = clock_.now_us() + char_us;
      for (uint8_t b : answer(frame_)) arrive_at(due += char_us, b);
    }
    frame_.clear();
  }

  std::optional<uint8_t> receive() override {
    if (incoming.empty()) return std::nullopt;
    const uint8_t b = incoming.front();
    incoming.pop_front();
    ++taken;
    return b;
  }
  void poll() override {
    ++polls;
    while (!due_.empty() && due_.begin()->first <= clock_.now_us()) {
      incoming.push_back(due_.begin()->second);
      due_.erase(due_.begin());
    }
  }
  uint64_t next_event_us() const override { return due_.empty() ? pc::kNever : due_.begin()->first; }

  // Queues a byte that arrives at the given time; bytes due together keep their order.
  void arrive_at(uint64_t at_us, uint8_t byte) { due_.emplace(at_us, byte); }
  void arrive_at(uint64_t at_us, const Bytes& bytes) {
    for (uint8_t b : bytes) arrive_at(at_us, b);
  }

  std::function<Bytes(const Bytes& command)> answer;
  Bytes sent;
  std::vector<uint64_t> sent_at_us;  // when each byte of `sent` left the UART
  std::vector<Bytes> commands;
  std::deque<uint8_t> incoming;  // arrived, for the UART to take
  pc::LineSettings settings;
  bool dtr = false, rts = false;
  size_t taken = 0;  // bytes the UART has latched
  int polls = 0;

 private:
  const pc::Clock& clock_;
  bool open_ = false;
  Bytes frame_;
  std::multimap<uint64_t, uint8_t> due_;
};
