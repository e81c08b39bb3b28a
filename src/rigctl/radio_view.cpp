/*
 * Keeps the radio's last replies and lays over them the writes that have left but are not yet
 * confirmed. Writes and the reads made for clients share one first-in, first-out queue;
 * take_command numbers each as it goes out, and a reply handed in with its command's number
 * settles the writes sent before it. need() decides whether a stored value may be answered and
 * queues a read when it is too old. Times are unsigned differences, so the caller's clock must not
 * run backwards.
 */
#include "rigctl/radio_view.h"

#include <algorithm>

namespace rigctl {

namespace {

bool same(std::span<const uint8_t> a, const cat::Command& b) { return std::ranges::equal(a, b); }

}  // namespace

std::optional<Item> meter_item(uint8_t code) {
  const auto i = cat::meter_index(code);
  return i ? std::optional<Item>(kFirstMeter + *i) : std::nullopt;
}

cat::Command read_command(Item item) {
  if (item == kVfoItem) return cat::status_update();
  if (item == kFlagsItem) return cat::read_flags();
  return cat::read_meter(cat::MeterTable[item - kFirstMeter].code);
}

std::optional<Item> item_read_by(std::span<const uint8_t> c) {
  if (same(c, cat::status_update())) return kVfoItem;
  if (same(c, cat::read_flags())) return kFlagsItem;
  // The size test guards the index; comparing with the read built from that same byte then accepts
  // only an exact meter read.
  if (c.size() > cat::kMeterCodeAt && same(c, cat::read_meter(c[cat::kMeterCodeAt]))) return meter_item(c[cat::kMeterCodeAt]);
  return std::nullopt;
}

void RadioView::confirmed(Item item, uint64_t now_us) {
  confirmed_us_[item] = now_us;
  silent_ = false;
}

void RadioView::status_update(uint64_t sequence, const cat::VfoRecordBytes& vfo_a, const cat::VfoRecordBytes& vfo_b, uint64_t now_us) {
  snapshot_.vfo_a = vfo_a;
  snapshot_.vfo_b = vfo_b;
  confirmed(kVfoItem, now_us);
  // Even a reply older than a write replaces the snapshot; the write stays pending and still
  // covers it in vfo().
  for (Target t : {kFrequencyA, kFrequencyB, kMode}) settle(t, sequence);
}

void RadioView::flags_read(uint64_t sequence, const cat::FlagBytes& flags, uint64_t now_us) {
  snapshot_.flags = flags;
  confirmed(kFlagsItem, now_us);
  for (Target t : {kSplit, kPtt}) settle(t, sequence);
}

void RadioView::meter_read(uint8_t code, uint8_t value, uint64_t now_us) {
  const auto i = cat::meter_index(code);
  // A code outside the table changes nothing, so it does not end the silence either.
  if (!i) return;
  snapshot_.meters[*i] = value;
  confirmed(kFirstMeter + *i, now_us);
}

void RadioView::read_failed(std::optional<Item> item, uint64_t now_us) {
  // One failed read makes old values of all items time out, until a reply to any of them clears
  // this in confirmed().
  silent_ = true;
  if (item) failed_us_[*item] = now_us;
}

void RadioView::settle(Target target, uint64_t sequence) {
  auto& p = pending_[target];
  // With writes numbered 5 and 7 to one target, the reply to 6 leaves the second pending and the
  // reply to 8 clears it.
  if (p && sequence > p->sent) p.reset();
}

Need RadioView::need(Item item, uint64_t asked_us, uint64_t now_us) {
  const auto& c = confirmed_us_[item];
  // The second test keeps a value good for a line still waiting on another item: confirmed after
  // the question, it counts even when older than 1.5 s.
  if (c && (now_us - *c <= kFreshUs || *c >= asked_us)) return Need::Ready;
  // A read goes out also while the radio is silent, unwaited for: when the console is not
  // polling, it is how the radio's return is seen.
  const auto& r = requested_us_[item];
  // At most one read of an item is queued at a time; the mark falls when it is taken or dropped.
  if (!read_queued_[item] && (!r || now_us - *r >= kReadEveryUs)) {
    queue_.push_back({true, item, 0, 0, now_us});
    read_queued_[item] = true;
    requested_us_[item] = now_us;
  }
  if (silent_) return Need::Timeout;
  const auto& f = failed_us_[item];
  // Only a failure since the client asked counts, not one left from an earlier question.
  if ((f && *f >= asked_us) || now_us - asked_us > kAnswerUs) return Need::Timeout;
  return Need::Wait;
}

std::optional<uint64_t> RadioView::write(Target target, uint32_t value, uint64_t now_us, bool awaited) {
  // An unawaited write is queued even in silence and gets ticket 0, which write_state() is not
  // meant to be asked about.
  if (silent_ && awaited) return std::nullopt;
  const uint64_t ticket = awaited ? next_ticket_++ : 0;
  queue_.push_back({false, target, value, ticket, now_us});
  if (awaited) outcomes_[ticket] = WriteState::Waiting;
  return ticket;
}

void RadioView::drop_late(uint64_t now_us) {
  std::erase_if(queue_, [&](const Queued& q) {
    if (now_us - q.since_us <= kLeaveUs) return false;
    if (q.read) read_queued_[q.what] = false;
    if (q.ticket != 0) outcomes_[q.ticket] = WriteState::Dropped;
    return true;
  });
}

std::optional<RadioView::Shared> RadioView::take_command(uint64_t now_us) {
  drop_late(now_us);
  if (queue_.empty()) return std::nullopt;
  const Queued q = queue_.front();
  queue_.pop_front();
  const uint64_t sequence = ++sequence_;
  if (q.read) {
    read_queued_[q.what] = false;
  } else {
    // Replaces an earlier write to the same target, so reads show the latest one sent.
    pending_[q.what] = Pending{q.value, sequence};
    if (q.ticket != 0) outcomes_[q.ticket] = WriteState::Sent;
  }
  return Shared{command_for(q), sequence};
}

WriteState RadioView::write_state(uint64_t ticket, uint64_t now_us) {
  // Ages the queue here too, so a waiting client learns of a drop even if no command is being
  // taken.
  drop_late(now_us);
  const auto at = outcomes_.find(ticket);
  if (at == outcomes_.end()) return WriteState::Dropped;
  const WriteState state = at->second;
  // A final state is handed out once; asking again finds no entry and gives Dropped.
  if (state != WriteState::Waiting) outcomes_.erase(at);
  return state;
}

cat::Command RadioView::command_for(const Queued& q) const {
  if (q.read) return read_command(q.what);
  switch (q.what) {
    case kFrequencyA: return cat::set_frequency(Vfo::A, q.value);
    case kFrequencyB: return cat::set_frequency(Vfo::B, q.value);
    case kMode: return cat::mode_set(kClientModes[q.value].radio->parameter);
    case kSplit: return cat::split(q.value != 0);
    default: break;
  }
  return cat::ptt(q.value != 0);
}

std::optional<uint64_t> RadioView::write_frequency(Vfo vfo, uint32_t tens_of_hz, uint64_t now_us) {
  return write(vfo == Vfo::A ? kFrequencyA : kFrequencyB, tens_of_hz, now_us);
}
std::optional<uint64_t> RadioView::write_mode(const ClientMode& mode, uint64_t now_us) {
  // The queue carries the mode's index, so `mode` must be an element of kClientModes itself, not a
  // copy.
  return write(kMode, static_cast<uint32_t>(&mode - kClientModes.data()), now_us);
}
std::optional<uint64_t> RadioView::write_split(bool on, uint64_t now_us) { return write(kSplit, on ? 1 : 0, now_us); }
std::optional<uint64_t> RadioView::write_ptt(bool on, uint64_t now_us) { return write(kPtt, on ? 1 : 0, now_us); }

void RadioView::release_ptt(const void* owner, uint64_t now_us) {
  // A connection that does not own PTT changes nothing, and while another owner remains the
  // transmitter stays keyed.
  if (ptt_owners_.erase(owner) != 0 && ptt_owners_.empty()) write(kPtt, 0, now_us, /*awaited=*/false);
}

std::optional<cat::VfoRecordBytes> RadioView::vfo(Vfo vfo) const {
  auto record = vfo == Vfo::A ? snapshot_.vfo_a : snapshot_.vfo_b;
  if (!record) return std::nullopt;
  // Changes the returned copy only; the snapshot keeps what the radio said.
  if (const auto& f = pending_[vfo == Vfo::A ? kFrequencyA : kFrequencyB]) cat::set_frequency_10hz(*record, f->value);
  if (vfo == Vfo::A && pending_[kMode]) set_mode(*record, kClientModes[pending_[kMode]->value]);
  return record;
}

std::optional<cat::FlagBytes> RadioView::flags() const {
  auto flags = snapshot_.flags;
  if (!flags) return std::nullopt;
  if (pending_[kSplit]) cat::set_flag(*flags, cat::kSplitFlag, pending_[kSplit]->value != 0);
  if (pending_[kPtt]) {
    cat::set_flag(*flags, cat::kTxFlag, pending_[kPtt]->value != 0);
    cat::set_flag(*flags, cat::kCatPttFlag, pending_[kPtt]->value != 0);
  }
  return flags;
}

std::optional<uint8_t> RadioView::meter(uint8_t code) const {
  const auto i = cat::meter_index(code);
  return i ? snapshot_.meters[*i] : std::nullopt;
}

}  // namespace rigctl
