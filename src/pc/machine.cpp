#include "pc/machine.h"

#include <algorithm>

#include "pc/com_ports.h"

namespace pc {

Machine::Machine(Clock& clock) : clock_(clock, [this] { flush_lines(); }) {
  bus_.map(Pic8259::kCommandPort, 2, pic_);
  bus_.set_after_access([this] { service(); });
}

Machine::~Machine() = default;

Uart8250& Machine::install_uart(int index, uint16_t base, SerialLine& line) {
  const int irq = kComIrqs[static_cast<size_t>(index)];
  uarts_[index] = std::make_unique<Uart8250>(clock_, line, [this, irq](bool high) { pic_.set_line(irq, high); });
  bus_.map(base, 8, *uarts_[index]);
  bios_.set_com_base(index, base);
  add_source(line);
  lines_.push_back(&line);
  return *uarts_[index];
}

void Machine::add_source(EventSource& source) {
  if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end()) sources_.push_back(&source);
}

void Machine::remove_source(EventSource& source) { std::erase(sources_, &source); }

bool Machine::service() {
  // Handlers do port I/O of their own, which comes back here: one delivery at a time.
  if (delivering_) return false;
  delivering_ = true;
  bool delivered = false;
  for (;;) {
    for (auto& uart : uarts_) {
      if (uart) uart->update();
    }
    const int irq = pic_.pending();
    if (irq < 0 || !cpu_.interrupts_enabled()) break;
    pic_.acknowledge(irq);
    cpu_.interrupt(static_cast<uint8_t>(Pic8259::kVectorBase + irq));
    delivered = true;
  }
  delivering_ = false;
  return delivered;
}

void Machine::poll_sources() {
  // A source may add or remove sources while it is polled (a window closing): by index, which
  // stays valid, and without a copy at every waiting point. One passed over is polled next time.
  for (size_t i = 0; i < sources_.size(); ++i) sources_[i]->poll();
}

void Machine::act_on_ends() {
  if (ends_held_ != 0 || chain_.ran()) return;
  if (pending_signal_.load(std::memory_order_relaxed) != 0) {
    if (const int signal_number = pending_signal_.exchange(0); signal_number != 0) exit(128 + signal_number);
  }
  if (requested_end_) {
    const std::function<void()> end = std::move(requested_end_);
    requested_end_ = nullptr;
    end();
  }
}

bool Machine::check_point() {
  act_on_ends();
  poll_sources();
  act_on_ends();
  return service();
}

uint64_t Machine::next_event_us(bool lines_count) const {
  uint64_t next = kNever;
  for (const EventSource* source : sources_) {
    if (lines_count || std::find(lines_.begin(), lines_.end(), source) == lines_.end())
      next = std::min(next, source->next_event_us());
  }
  return std::min(next, next_transmitter_us());
}

uint64_t Machine::next_transmitter_us() const {
  uint64_t next = kNever;
  for (const auto& uart : uarts_) {
    if (uart) next = std::min(next, uart->next_event_us());
  }
  return next;
}

void Machine::flush_lines() {
  for (SerialLine* line : lines_) line->flush();
}

void Machine::wait_for(uint64_t deadline_us, uint64_t wake_us, bool lines_end_it) {
  const uint64_t now = clock_.now_us();
  // While a command goes out, the program runs on to its transmitter's next moment: what the
  // world brings meanwhile (a key, a byte, a due present) is met at the next wait for it,
  // within the clock's bound. A clock that moves only in waits has nothing to run ahead of.
  const uint64_t transmitter_us = next_transmitter_us();
  if (!clock_.moves_only_in_waits() && transmitter_us > now && transmitter_us <= deadline_us &&
      clock_.run_ahead_to(transmitter_us))
    return;
  // A source's moment in the world's time that the program has passed, running ahead, is
  // still to be met: the source sees the world's time.
  if (wake_us <= now && clock_.ahead_us() == 0) return;
  // Only the program sees its transmitter's moments: they pass without a sleep.
  if (wake_us > now && wake_us == transmitter_us && clock_.run_ahead_to(wake_us)) return;
  if (lines_end_it) {
    clock_.wait_until(wake_us);
  } else {
    clock_.doze_until(wake_us);
  }
}

void Machine::halt_until(uint64_t deadline_us) {
  // An interrupt already waiting ends the halt at once, as on the processor.
  if (check_point()) return;
  wait_for(deadline_us, std::min(deadline_us, next_event_us(true)), true);
  check_point();
}

void Machine::doze_until(uint64_t deadline_us) {
  check_point();
  wait_for(deadline_us, std::min(deadline_us, next_event_us(false)), false);
  check_point();
}

void Machine::sleep_until(uint64_t deadline_us) {
  while (clock_.now_us() < deadline_us) halt_until(deadline_us);
  check_point();
}

void Machine::exit(int code) {
  chain_.run(code);
  throw ProgramExit{code};
}

}  // namespace pc
