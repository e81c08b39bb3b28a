#include "rigctl/radio_view.h"

#include <algorithm>

namespace rigctl {

namespace {

void set_flag(FlagBytes& flags, FlagBit bit, bool on) {
  flags[bit.byte] = static_cast<uint8_t>(on ? flags[bit.byte] | bit.mask : flags[bit.byte] & ~bit.mask);
}

std::optional<size_t> meter_index(uint8_t code) {
  const auto* at = std::find(kMeterCodes.begin(), kMeterCodes.end(), code);
  if (at == kMeterCodes.end()) return std::nullopt;
  return static_cast<size_t>(at - kMeterCodes.begin());
}

}  // namespace

void RadioView::status_update(uint64_t sequence, const VfoRecord& vfo_a, const VfoRecord& vfo_b) {
  snapshot_.vfo_a = vfo_a;
  snapshot_.vfo_b = vfo_b;
  for (Target t : {kFrequencyA, kFrequencyB, kMode}) settle(t, sequence);
}

void RadioView::flags_read(uint64_t sequence, const FlagBytes& flags) {
  snapshot_.flags = flags;
  for (Target t : {kSplit, kPtt}) settle(t, sequence);
}

void RadioView::meter_read(uint8_t code, uint8_t value) {
  if (const auto i = meter_index(code)) snapshot_.meters[*i] = value;
}

void RadioView::settle(Target target, uint64_t sequence) {
  auto& p = pending_[target];
  if (p && p->sent && sequence > *p->sent) p.reset();
}

void RadioView::write(Target target, uint32_t value) {
  // A write still waiting is in the queue already and goes with the newer value.
  if (!pending_[target] || pending_[target]->sent) queue_.push_back(target);
  pending_[target] = Pending{value, std::nullopt};
}

std::optional<CatCommand> RadioView::take_write() {
  if (queue_.empty()) return std::nullopt;
  const Target target = queue_.front();
  queue_.pop_front();
  Pending& p = *pending_[target];
  p.sent = ++sequence_;
  return command_for(target, p.value);
}

CatCommand RadioView::command_for(Target target, uint32_t value) const {
  switch (target) {
    case kFrequencyA: return set_frequency_command(Vfo::A, value);
    case kFrequencyB: return set_frequency_command(Vfo::B, value);
    case kMode: return mode_command(kModes[value].set_code);
    case kSplit: return split_command(value != 0);
    case kPtt: break;
  }
  return ptt_command(value != 0);
}

void RadioView::write_frequency(Vfo vfo, uint32_t tens_of_hz) { write(vfo == Vfo::A ? kFrequencyA : kFrequencyB, tens_of_hz); }
void RadioView::write_mode(const ModeInfo& mode) { write(kMode, static_cast<uint32_t>(&mode - kModes.data())); }
void RadioView::write_split(bool on) { write(kSplit, on ? 1 : 0); }
void RadioView::write_ptt(bool on) { write(kPtt, on ? 1 : 0); }

std::optional<VfoRecord> RadioView::vfo(Vfo vfo) const {
  auto record = vfo == Vfo::A ? snapshot_.vfo_a : snapshot_.vfo_b;
  if (!record) return std::nullopt;
  if (const auto& f = pending_[vfo == Vfo::A ? kFrequencyA : kFrequencyB]) set_frequency_10hz(*record, f->value);
  if (vfo == Vfo::A && pending_[kMode]) set_mode(*record, kModes[pending_[kMode]->value]);
  return record;
}

std::optional<FlagBytes> RadioView::flags() const {
  auto flags = snapshot_.flags;
  if (!flags) return std::nullopt;
  if (pending_[kSplit]) set_flag(*flags, kSplitFlag, pending_[kSplit]->value != 0);
  if (pending_[kPtt]) {
    set_flag(*flags, kTxFlag, pending_[kPtt]->value != 0);
    set_flag(*flags, kCatPttFlag, pending_[kPtt]->value != 0);
  }
  return flags;
}

std::optional<uint8_t> RadioView::meter(uint8_t code) const {
  const auto i = meter_index(code);
  return i ? snapshot_.meters[*i] : std::nullopt;
}

}  // namespace rigctl
