#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "pc/clock.h"
#include "pc/serial_line.h"

// The radio end of a UART, played by the test: every whole 5-byte command is recorded and
// answered with the bytes that `answer` gives (none: silent), one character time apart on the
// clock, starting when the command's last byte has left the line.
class PeerLine final : public pc::SerialLine {
 public:
  using Command = std::vector<uint8_t>;
  using Answer = std::function<std::vector<uint8_t>(const Command&)>;

  explicit PeerLine(const pc::Clock& clock) : clock_(clock) {}

  void open(const pc::LineSettings& s, bool, bool) override {
    open_ = true;
    settings_ = s;
  }
  void close() override { open_ = false; }
  bool is_open() const override { return open_; }
  void configure(const pc::LineSettings& s) override { settings_ = s; }
  void set_modem_lines(bool, bool) override {}

  void transmit(uint8_t byte) override {
    frame_.push_back(byte);
    if (frame_.size() < 5) return;
    commands.push_back(frame_);
    const std::vector<uint8_t> reply = answer ? answer(frame_) : std::vector<uint8_t>{};
    frame_.clear();
    const uint64_t char_us = std::max<uint64_t>(settings_.char_time_us(), 1);
    uint64_t due = std::max(clock_.now_us() + char_us, pending_.empty() ? 0 : pending_.back().due_us);
    for (uint8_t b : reply) pending_.push_back({b, due += char_us});
  }
  std::optional<uint8_t> receive() override {
    if (arrived_.empty()) return std::nullopt;
    const uint8_t b = arrived_.front();
    arrived_.pop_front();
    return b;
  }
  void poll() override {
    while (!pending_.empty() && pending_.front().due_us <= clock_.now_us()) {
      arrived_.push_back(pending_.front().byte);
      pending_.pop_front();
    }
  }
  uint64_t next_event_us() const override { return pending_.empty() ? pc::kNever : pending_.front().due_us; }

  Answer answer;
  std::vector<Command> commands;

 private:
  struct Pending {
    uint8_t byte;
    uint64_t due_us;
  };
  const pc::Clock& clock_;
  pc::LineSettings settings_;
  bool open_ = false;
  Command frame_;
  std::deque<Pending> pending_;
  std::deque<uint8_t> arrived_;
};
