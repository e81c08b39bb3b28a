/*
 * Simulates the radio against times passed in by the caller; it reads no clock itself. on_byte
 * collects five bytes, parses them and lets execute change the state or build a reply, send_reply
 * applies the faults, and enqueue gives each byte a due time. take_output then releases bytes from
 * the front of the queue once they are due. Replies, echoes and garbage share line_free_us_, so
 * they follow one another on a single line. Callers should pass times that do not go backwards.
 */
#include "radio/ft1000mp_model.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace radio {

namespace {

constexpr uint32_t kLowestHz = 100'000, kHighestHz = 30'000'000;
constexpr uint8_t kMeterEnd = 0xF7;

// Status flag bits, byte index from 0.
struct FlagBit {
  size_t byte;
  uint8_t mask;
};
constexpr FlagBit kSplitFlag{0, 0x01}, kTxFlag{0, 0x80}, kCatPttFlag{3, 0x10};
constexpr uint8_t kOtherSideBit = 0x80;

void set_flag(std::array<uint8_t, 6>& flags, FlagBit bit, bool on) {
  flags[bit.byte] = static_cast<uint8_t>(on ? flags[bit.byte] | bit.mask : flags[bit.byte] & ~bit.mask);
}

std::string vfo_text(const char* name, const VfoRecord& r) {
  return std::string(name) + ' ' + khz_text(r.frequency_hz()) + ' ' + std::string(mode_name(r.mode_number()));
}

std::string flags_text(const std::vector<uint8_t>& bytes, size_t count) {
  return "flags " + hex_bytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(count)));
}

}  // namespace

Ft1000mpModel::Ft1000mpModel(uint64_t seed) : random_(seed) {}

// Both checks come before the assignment, so a throw leaves the earlier faults in force. The next
// garbage burst is drawn again, counted from the start moment.
void Ft1000mpModel::set_faults(const Faults& faults) {
  // With equal values the remainder in present() could not reach away_for_us, and the radio would
  // stay away for good after its first absence.
  if (faults.away_every_us != 0 && faults.away_for_us >= faults.away_every_us)
    throw std::invalid_argument("the radio must be back before it goes away again");
  if (faults.garbage_mean_us != 0 && faults.garbage_max_bytes == 0)
    throw std::invalid_argument("a garbage burst needs at least one byte");
  faults_ = faults;
  schedule_garbage_from(origin_us_);
}

void Ft1000mpModel::start(uint64_t now_us) {
  origin_us_ = now_us;
  schedule_garbage_from(now_us);
}

void Ft1000mpModel::schedule_garbage_from(uint64_t from_us) {
  // Uniform over 1 to twice the mean, so the average is about the mean. The lower bound of 1 makes
  // each burst later than the last, which lets the loop in release_garbage end.
  next_garbage_us_ = faults_.garbage_mean_us == 0 ? UINT64_MAX : from_us + random_.between(1, 2 * faults_.garbage_mean_us);
}

bool Ft1000mpModel::present(uint64_t now_us) const {
  // The first full period is spent present. With 10 s and 2 s, the radio is away from 10 to 12 s,
  // from 20 to 22 s and so on after the origin.
  if (faults_.away_every_us == 0 || faults_.away_for_us == 0 || now_us < origin_us_ + faults_.away_every_us) return true;
  return (now_us - origin_us_) % faults_.away_every_us >= faults_.away_for_us;
}

uint64_t Ft1000mpModel::next_presence_change_us(uint64_t now_us) const {
  if (faults_.away_every_us == 0 || faults_.away_for_us == 0) return UINT64_MAX;
  if (now_us < origin_us_ + faults_.away_every_us) return origin_us_ + faults_.away_every_us;
  // Continuing with 10 s and 2 s from origin 0: at 11 s the period began at 10 s and the radio is
  // away, so the change is at 12 s; at 15 s it is present, so the change is at 20 s.
  const uint64_t period_start = now_us - (now_us - origin_us_) % faults_.away_every_us;
  return present(now_us) ? period_start + faults_.away_every_us : period_start + faults_.away_for_us;
}

void Ft1000mpModel::clear_line() {
  // No time is passed in, so the note carries the moment of the last byte kept.
  if (!pending_.empty()) note(last_byte_us_, LogEvent::Kind::Note, pending_, "partial command dropped: the line closed");
  pending_.clear();
  output_.clear();
  // Without this, the next reply could wait behind bytes that have just been thrown away.
  line_free_us_.reset();
}

void Ft1000mpModel::on_byte(uint8_t byte, uint64_t now_us) {
  // Garbage that began before this byte must take its place on the line ahead of the echo and the
  // reply.
  release_garbage(now_us);
  if (faults_.echo) {
    // The echo waits for a free line but adds no byte time or pacing, since the byte has already
    // crossed.
    const uint64_t due_us = line_free_us_ ? std::max(now_us, *line_free_us_) : now_us;
    line_free_us_ = due_us;
    output_.push_back({byte, due_us});
  }
  if (!present(now_us)) {
    note(now_us, LogEvent::Kind::Received, {byte}, "radio away, byte ignored");
    return;
  }
  // There is no timer: the pause is noticed when the next byte comes, and that byte then starts a
  // new command. Bytes ignored during an absence do not refresh last_byte_us_.
  if (!pending_.empty() && now_us - last_byte_us_ >= timing_.partial_timeout_us) {
    note(now_us, LogEvent::Kind::Note, pending_, "partial command dropped after a pause");
    pending_.clear();
  }
  pending_.push_back(byte);
  last_byte_us_ = now_us;
  if (pending_.size() < 5) return;
  CommandBytes bytes;
  std::copy(pending_.begin(), pending_.end(), bytes.begin());
  pending_.clear();
  // Must be set before execute, because send_reply compares it with only_command.
  current_ = bytes;
  const CatCommand command = parse_command(bytes);
  note(now_us, LogEvent::Kind::Received, {bytes.begin(), bytes.end()}, describe(command));
  execute(command, now_us);
}

std::optional<uint8_t> Ft1000mpModel::take_output(uint64_t now_us) {
  release_garbage(now_us);
  if (!present(now_us)) {
    // Going away loses the whole queue, and emptying it means the loss is logged once, not at each
    // poll.
    if (!output_.empty()) {
      note(now_us, LogEvent::Kind::Note, {}, "radio away, " + std::to_string(output_.size()) + " reply bytes lost");
      output_.clear();
    }
    return std::nullopt;
  }
  // Due times in the queue do not decrease, so looking at the front is enough. One call yields at
  // most one byte.
  if (output_.empty() || output_.front().due_us > now_us) return std::nullopt;
  const uint8_t byte = output_.front().byte;
  output_.pop_front();
  return byte;
}

uint64_t Ft1000mpModel::next_output_us() const {
  if (!output_.empty()) return output_.front().due_us;
  // The test keeps the sum below from wrapping past UINT64_MAX. With an empty queue the coming
  // burst decides, its first byte being due one byte time after it begins.
  if (next_garbage_us_ == UINT64_MAX) return UINT64_MAX;
  return next_garbage_us_ + timing_.byte_time_us;
}

void Ft1000mpModel::execute(const CatCommand& c, uint64_t now_us) {
  using K = CatCommand::Kind;
  switch (c.kind) {
    case K::StatusUpdate: {
      std::vector<uint8_t> reply(state_.vfo_a.bytes.begin(), state_.vfo_a.bytes.end());
      reply.insert(reply.end(), state_.vfo_b.bytes.begin(), state_.vfo_b.bytes.end());
      send_reply(std::move(reply), vfo_text("VFO-A", state_.vfo_a) + ", " + vfo_text("VFO-B", state_.vfo_b), now_us);
      break;
    }
    case K::OperatingData:
      send_reply({state_.vfo_a.bytes.begin(), state_.vfo_a.bytes.end()}, vfo_text("VFO-A", state_.vfo_a), now_us);
      break;
    case K::ReadMeter: {
      const auto index = meter_index(c.meter_code);
      // An unknown meter code is still answered, with the value 0.
      const uint8_t value = c.meter_code == 0x00 ? living_s_meter() : index ? state_.meters[*index] : 0;
      char text[64];
      std::snprintf(text, sizeof text, "%s = %u", index ? std::string(kMeters[*index].name).c_str() : "no such meter", value);
      send_reply({value, value, value, value, kMeterEnd}, text, now_us);
      break;
    }
    case K::ReadFlags: {
      std::vector<uint8_t> reply(state_.flags.begin(), state_.flags.end());
      if (c.with_id) {
        // Keeps the first three of the six flag bytes, then adds the two ID bytes, for a five-byte
        // reply.
        reply.resize(3);
        reply.insert(reply.end(), kRadioId.begin(), kRadioId.end());
        send_reply(reply, flags_text(reply, 3) + ", radio ID 03 93", now_us);
      } else {
        send_reply(reply, flags_text(reply, 6), now_us);
      }
      break;
    }
    case K::Pacing: state_.pacing_ms = c.pacing_ms; break;
    case K::SetVfoA:
    case K::SetVfoB:
      // Both limits are accepted values. The empty check must come first, as the later tests
      // dereference the optional.
      if (c.frequency_hz && *c.frequency_hz >= kLowestHz && *c.frequency_hz <= kHighestHz) {
        (c.kind == K::SetVfoA ? state_.vfo_a : state_.vfo_b).set_frequency_hz(*c.frequency_hz);
      } else {
        note(now_us, LogEvent::Kind::Note, {}, "frequency refused, VFO unchanged");
      }
      break;
    case K::Function:
      state_.functions.push_back(c.function_code);
      // The number stops at its limits and does not wrap: 9999 plus one stays 9999.
      if (c.function_code == 7) state_.contest_number = std::min(state_.contest_number + 1, kContestNumberMax);
      if (c.function_code == 6) state_.contest_number = std::max(state_.contest_number - 1, kContestNumberMin);
      if (c.function_code == 6 || c.function_code == 7)
        note(now_us, LogEvent::Kind::Note, {}, "contest number " + std::to_string(state_.contest_number));
      break;
    case K::Ptt:
      // PTT shows in two flag bytes: from the initial state, switching it on turns byte 0 from 08
      // into 88 and byte 3 from 00 into 10.
      set_flag(state_.flags, kTxFlag, c.on);
      set_flag(state_.flags, kCatPttFlag, c.on);
      break;
    case K::Split: set_flag(state_.flags, kSplitFlag, c.on); break;
    case K::SetMode:
      if (const auto m = mode_setting(c.mode_code)) {
        state_.vfo_a.set_mode_number(m->mode_number);
        uint8_t& filter = state_.vfo_a.bytes[VfoRecord::kFilter];
        // Only bit 7 moves, so the filter selection survives: 11 becomes 91 for CW-R and 11 again
        // for CW. Modes without two sides leave the bit as it was.
        if (m->other_side) filter = static_cast<uint8_t>(*m->other_side ? filter | kOtherSideBit : filter & ~kOtherSideBit);
      } else {
        note(now_us, LogEvent::Kind::Note, {}, "no such mode, VFO-A unchanged");
      }
      break;
    case K::Unknown: break;
  }
}

void Ft1000mpModel::send_reply(std::vector<uint8_t> reply, std::string meaning, uint64_t now_us) {
  // Counts all replies, including those only_command excludes. With every = 3, the third, sixth
  // and ninth replies are candidates, and are hit only if their command matches.
  ++replies_;
  uint64_t start_us = now_us + timing_.latency_us;
  const bool chosen = !faults_.only_command || *faults_.only_command == current_;
  if (chosen && (faults_.every <= 1 || replies_ % faults_.every == 0)) {
    if (faults_.mute) {
      note(now_us, LogEvent::Kind::Note, {}, "mute: no reply");
      return;
    }
    // The cut comes before the stray bytes are added, so those do not count toward the limit.
    if (faults_.answer_first && *faults_.answer_first < reply.size()) {
      meaning += " [only the first " + std::to_string(*faults_.answer_first) + " of " + std::to_string(reply.size()) + "]";
      reply.resize(*faults_.answer_first);
    }
    if (!faults_.stray_before.empty()) {
      reply.insert(reply.begin(), faults_.stray_before.begin(), faults_.stray_before.end());
      meaning += " [stray bytes before]";
    }
    if (!faults_.stray_after.empty()) {
      reply.insert(reply.end(), faults_.stray_after.begin(), faults_.stray_after.end());
      meaning += " [stray bytes after]";
    }
    if (faults_.late_us != 0) {
      start_us += faults_.late_us;
      meaning += " [late by " + std::to_string(faults_.late_us / 1000) + " ms]";
    }
  }
  std::vector<uint8_t> sent;
  size_t dropped = 0;
  for (uint8_t byte : reply) {
    ++reply_bytes_;
    // The count runs on across replies and includes stray bytes. With drop_every = 4 and five-byte
    // replies, the fourth byte of the first and the third of the second are lost. A dropped byte
    // takes up no line time.
    if (faults_.drop_every != 0 && reply_bytes_ % faults_.drop_every == 0) {
      ++dropped;
      continue;
    }
    enqueue(byte, start_us);
    sent.push_back(byte);
  }
  if (dropped != 0) meaning += " [" + std::to_string(dropped) + " byte(s) dropped]";
  note(now_us, LogEvent::Kind::Sent, std::move(sent), meaning);
}

void Ft1000mpModel::enqueue(uint8_t byte, uint64_t earliest_us, bool paced) {
  const uint64_t gap_us = paced ? uint64_t{state_.pacing_ms} * 1000 : 0;
  // With 10,000 us latency, 2,292 us a byte and 5 ms pacing, a command at 0 on an idle line has
  // its first reply byte due at 12,292; the second begins at 17,292 and is due at 19,584.
  const uint64_t begin_us = line_free_us_ ? std::max(earliest_us, *line_free_us_ + gap_us) : earliest_us;
  line_free_us_ = begin_us + timing_.byte_time_us;
  output_.push_back({byte, *line_free_us_});
}

void Ft1000mpModel::release_garbage(uint64_t now_us) {
  // Catches up on all bursts due since the last call, each placed at its own moment and not at
  // now_us. A burst that falls in an absence is skipped, but the next is still scheduled from it.
  while (next_garbage_us_ <= now_us) {
    const uint64_t at_us = next_garbage_us_;
    if (present(at_us)) {
      std::vector<uint8_t> burst(random_.between(1, faults_.garbage_max_bytes));
      for (auto& b : burst) b = static_cast<uint8_t>(random_.next());
      // Noise on the line: the radio's pacing does not space it.
      for (uint8_t b : burst) enqueue(b, at_us, false);
      note(at_us, LogEvent::Kind::Sent, burst, "garbage burst");
    }
    schedule_garbage_from(at_us);
  }
}

uint8_t Ft1000mpModel::living_s_meter() {
  const int base = state_.meters[0];
  const int jitter = state_.s_meter_jitter;
  if (jitter == 0) return static_cast<uint8_t>(base);
  const int delta = static_cast<int>(random_.between(0, 2 * static_cast<uint64_t>(jitter))) - jitter;
  // A base of 96 with jitter 4 reads 92 to 100. The clamp stops a value near 0 or 255 from
  // wrapping to the other end of the scale.
  return static_cast<uint8_t>(std::clamp(base + delta, 0, 255));
}

void Ft1000mpModel::note(uint64_t at_us, LogEvent::Kind kind, std::vector<uint8_t> bytes, std::string meaning) const {
  if (log_) log_(LogEvent{at_us, kind, std::move(bytes), std::move(meaning)});
}

}  // namespace radio
