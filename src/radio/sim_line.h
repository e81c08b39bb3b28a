#pragma once
#include "pc/clock.h"
#include "pc/serial_line.h"
#include "radio/ft1000mp_model.h"

namespace radio {

// The built-in port: a line whose far end is the simulated radio, in-process. A byte sent
// reaches the radio one character time later, and the radio paces its replies at the line
// rate the UART has programmed. Unpaced, both take no time (latency is the model's own).
class SimLine final : public pc::SerialLine {
 public:
  SimLine(pc::Clock& clock, Ft1000mpModel& model, bool paced = true);

  void open(const pc::LineSettings& settings, bool dtr, bool rts) override;
  void close() override;
  bool is_open() const override { return open_; }
  void configure(const pc::LineSettings& settings) override;
  void set_modem_lines(bool, bool) override {}
  void transmit(uint8_t byte) override;
  std::optional<uint8_t> receive() override;
  void poll() override {}
  uint64_t next_event_us() const override;

 private:
  uint64_t char_time_us() const { return paced_ ? settings_.char_time_us() : 0; }

  pc::Clock& clock_;
  Ft1000mpModel& model_;
  bool paced_;
  bool open_ = false;
  pc::LineSettings settings_;
};

}  // namespace radio
