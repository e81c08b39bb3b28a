/*
 * Connects the serial line interface to the in-process model, supplying clock times and the line
 * rate. While closed, it carries no bytes either way.
 */
#include "radio/sim_line.h"

namespace radio {

SimLine::SimLine(pc::Clock& clock, Ft1000mpModel& model, bool paced) : clock_(clock), model_(model), paced_(paced) {
  model_.start(clock_.now_us());
}

void SimLine::open(const pc::LineSettings& settings, bool, bool) {
  // What the radio sent while nobody listened is gone.
  model_.clear_line();
  open_ = true;
  configure(settings);
}

void SimLine::close() {
  open_ = false;
  model_.clear_line();
}

void SimLine::configure(const pc::LineSettings& settings) {
  settings_ = settings;
  // Replaces the byte time set earlier on the model.
  model_.set_byte_time_us(char_time_us());
}

void SimLine::transmit(uint8_t byte) {
  // The model expects the moment of full arrival, hence the added character time.
  if (open_) model_.on_byte(byte, clock_.now_us() + char_time_us());
}

std::optional<uint8_t> SimLine::receive() {
  if (!open_) return std::nullopt;
  return model_.take_output(clock_.now_us());
}

uint64_t SimLine::next_event_us() const { return open_ ? model_.next_output_us() : pc::kNever; }

}  // namespace radio
