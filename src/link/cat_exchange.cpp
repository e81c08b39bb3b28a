#include "link/cat_exchange.h"

#include <algorithm>

#include "cat/commands.h"
#include "cat/meters.h"
#include "cat/replies.h"

namespace mp::link {

namespace {

constexpr const char* kNoReply = "no reply from radio";
constexpr const char* kGarbled = "garbled reply from radio";
constexpr const char* kRefused = "command not sent: radio out of step";
constexpr const char* kOutOfRange = "radio reports a value out of range";
constexpr const char* kEcho = "interface echoes commands: echo ignored";
constexpr const char* kOurNotices[] = {kNoReply, kGarbled, kRefused, kOutOfRange, kEcho};

const ByteString kProbe(cat::read_meter(cat::kMainSMeter));
const int16_t kProbeReplyLength = static_cast<int16_t>(cat::reply_length(kProbe.bytes()));

bool Answers(const ByteString& command) { return cat::answers(command.bytes()); }

cat::ReplyForm Form(const ByteString& command, const ByteString& reply) {
  return cat::reply_form(command.bytes(), reply.bytes());
}

bool Ours(const std::string& notice) {
  return std::find(std::begin(kOurNotices), std::end(kOurNotices), notice) != std::end(kOurNotices);
}

std::string_view Key(const ByteString& command) {
  return command.text();
}

// Counts the exchange as under way while it lives.
class Busy {
 public:
  explicit Busy(int& count) : count_(count) { ++count_; }
  ~Busy() { --count_; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  int& count_;
};

}  // namespace

CatExchange::CatExchange(pc::Machine& machine, SerialDriver& driver, Notices& notices)
    : machine_(machine), driver_(driver), notices_(notices) {}

void CatExchange::SendBytes(const ByteString& s) {
  // No end of the program cuts a command half-sent.
  const pc::Machine::EndsHeld held(machine_);
  const int n = s.length();
  int echoed = 0;
  send_garbled_ = false;
  for (int i = 1; i <= n; ++i) {
    if (i == 1) Discard();
    if (i == n) {
      // Nothing that has come in by now can answer this command: the radio has not got it
      // whole. An echo of its first bytes can have.
      driver_.WaitTransmitterReady();
      echoed = TakeEchoHead(s);
      last_byte_written_us_ = machine_.clock().now_us();
    }
    driver_.SerialSendByte(s[i]);
  }
  if (driver_.IsOpen() && (echo_ || echoed > 0)) {
    const bool was_echoing = echo_;
    echo_ = TakeEchoTail(s, echoed);
    // The echo is through: what comes next is the reply, whenever the radio sends it.
    last_byte_written_us_ = pc::kNever;
    if (echo_ && !was_echoing) {
      PostNotice(kEcho);
      HoldNotice(kEchoNoticeUs);
    }
    send_garbled_ = !echo_;
  }
}

int CatExchange::TakeEchoHead(const ByteString& s) {
  ByteString head;
  while (driver_.SerialDataReady() && head.length() < s.length()) head.append(driver_.SerialReadByte());
  bool prefix = head.length() < s.length() && !driver_.SerialDataReady();
  for (int i = 1; prefix && i <= head.length(); ++i) prefix = head[i] == s[i];
  if (prefix) return head.length();
  if (head.length() > 0) NoteStrays();
  driver_.DiscardUnread();
  return 0;
}

bool CatExchange::TakeEchoTail(const ByteString& s, int taken) {
  const uint64_t char_us = driver_.CharTimeUs();
  uint64_t deadline =
      machine_.clock().now_us() + static_cast<uint64_t>(s.length() - taken + 1) * char_us + kReplyMarginUs;
  int at = taken + 1;
  while (at <= s.length()) {
    if (driver_.SerialDataReady()) {
      if (driver_.SerialReadByte() != s[at]) return false;
      ++at;
    } else if (machine_.clock().now_us() < deadline) {
      Wait(deadline, false, deadline);
    } else {
      return false;
    }
  }
  return true;
}

void CatExchange::SendCatCommand(ByteString s) {
  reply_skipped_ = false;
  awaiting_reply_ = false;
  if (s.length() == 0) return;
  const Busy busy(busy_);
  last_command_ = s;
  if (in_step_ && driver_.IsOpen()) SendSharedNow();
  if (!in_step_ && driver_.IsOpen() && !Resync()) {
    if (Answers(s)) {
      reply_skipped_ = true;
    } else {
      // Never sent later: a change nobody waits for any more must not reach the radio.
      PostNotice(kRefused);
      HoldNotice(kNoticeHoldUs);
    }
    return;
  }
  SendBytes(s);
  if (share_) share_->command_sent(s);
  awaiting_reply_ = Answers(s) && driver_.IsOpen();
  if (send_garbled_ && !awaiting_reply_) {
    send_garbled_ = false;
    in_step_ = false;
    PostNotice(kGarbled);
    HoldNotice(kNoticeHoldUs);
  }
}

void CatExchange::SendShared() {
  if (share_ == nullptr || busy_ != 0 || awaiting_reply_ || !driver_.IsOpen()) return;
  const Busy busy(busy_);
  if (!in_step_) {
    const uint64_t now = machine_.clock().now_us();
    const bool probed_lately = shared_probe_us_ != pc::kNever && now - shared_probe_us_ < kSharedProbeEveryUs;
    if (probed_lately || !share_->command_waiting()) return;
    shared_probe_us_ = now;
    if (!Resync()) return;
  }
  SendSharedNow();
}

void CatExchange::SendSharedNow() {
  if (share_ == nullptr) return;
  // A shared read that fails puts the radio out of step: what waits goes out once it is back.
  while (in_step_) {
    const std::optional<ByteString> command = share_->next_command();
    if (!command) return;
    SendBytes(*command);
    if (Answers(*command)) {
      TakeReply(*command, static_cast<int16_t>(cat::reply_length(command->bytes())));
    } else if (send_garbled_) {
      send_garbled_ = false;
      in_step_ = false;
    }
  }
}

void CatExchange::Wait(uint64_t until_us, bool doze, uint64_t& deadline_us) {
  if (doze) {
    machine_.doze_until(until_us);
  } else {
    machine_.halt_until(until_us);
  }
  // A wait the host overslept (the console stopped and continued) is not the radio's time:
  // what it sent meanwhile gets the whole margin from the moment the host is back.
  const uint64_t now = machine_.clock().now_us();
  if (now > until_us + kOversleptUs)
    deadline_us = std::max(deadline_us, now + kReplyMarginUs + driver_.CharTimeUs());
}

CatExchange::Outcome CatExchange::Collect(const ByteString& command, int16_t n, ByteString& reply) {
  const uint64_t char_us = driver_.CharTimeUs();
  const uint64_t gap_us = kReplyMarginUs + char_us;
  const uint64_t written_us = last_byte_written_us_;
  const bool just_sent = written_us != pc::kNever;
  last_byte_written_us_ = pc::kNever;
  if (send_garbled_) {
    send_garbled_ = false;
    return Outcome::Garbled;
  }
  // The last byte was handed over at written_us: it leaves a character time later and takes
  // one more. The radio answers only then, so the whole reply is due n of its byte intervals
  // after that: one doze there, one look. What is in by then beyond n bytes is garbage, early
  // or behind; a reply still short then is followed byte by byte.
  const uint64_t start_us = machine_.clock().now_us();
  const uint64_t command_end = just_sent ? written_us + 2 * char_us : start_us;
  const uint64_t predicted_end =
      command_end + static_cast<uint64_t>(n) * (char_us + pause_us_) + kPredictMarginUs;
  // The first byte takes its own character time on the line; each one after it may follow
  // after a pause of the radio's, as long as no gap exceeds the margin.
  uint64_t deadline = (just_sent ? std::max(start_us, written_us + char_us) : start_us) + char_us + gap_us;
  while (machine_.clock().now_us() < predicted_end) Wait(predicted_end, true, deadline);
  bool whole_at_once = false;
  uint64_t first_at = 0, last_at = 0;
  while (reply.length() < n) {
    const uint64_t now = machine_.clock().now_us();
    if (driver_.SerialDataReady()) {
      if (reply.length() == 0) first_at = now;
      while (reply.length() < n && driver_.SerialDataReady()) reply.append(driver_.SerialReadByte());
      whole_at_once = last_at == 0 && reply.length() == n;
      last_at = now;
      deadline = now + gap_us;
    } else if (now < deadline) {
      Wait(deadline, false, deadline);
    } else {
      break;
    }
  }
  if (reply.length() < n) return Outcome::Short;
  if (driver_.SerialDataReady() || Form(command, reply) == cat::ReplyForm::Misframed) return Outcome::Garbled;
  const uint64_t interval = whole_at_once || n == 1
                                ? char_us + pause_us_
                                : std::max(char_us, (last_at - first_at) / static_cast<uint64_t>(n - 1));
  return Confirm(command, reply, last_at, interval);
}

CatExchange::Outcome CatExchange::Confirm(const ByteString& command, const ByteString& reply,
                                          uint64_t last_at_us, uint64_t interval_us) {
  const bool in_range = Form(command, reply) != cat::ReplyForm::OutOfRange;
  const ByteString* last = LastGood(command);
  if (last == nullptr || !(*last == reply)) {
    // A reply that began with a stray byte has its own last byte still to come.
    machine_.sleep_until(last_at_us + interval_us + kConfirmMarginUs);
    if (driver_.SerialDataReady()) return Outcome::Garbled;
  }
  pause_us_ = interval_us - driver_.CharTimeUs();
  if (in_range) return Outcome::Whole;
  if (last != nullptr && *last == reply) return Outcome::OutOfRange;
  // Said twice, byte for byte, on a line that has proved in step: the radio's own word.
  if (in_step_ && out_of_range_command_ == command && out_of_range_reply_ == reply)
    return Outcome::OutOfRange;
  out_of_range_command_ = command;
  out_of_range_reply_ = reply;
  return Outcome::Garbled;
}

const ByteString* CatExchange::LastGood(const ByteString& command) const {
  const auto it = last_good_.find(Key(command));
  return it == last_good_.end() ? nullptr : &it->second;
}

ByteString CatExchange::ReceiveCatReply(int16_t n) {
  ByteString reply;
  if (n < 1) return reply;
  const Busy busy(busy_);
  awaiting_reply_ = false;
  n = std::min<int16_t>(n, ByteString::kCapacity);
  if (reply_skipped_) {
    reply_skipped_ = false;
    if (share_) share_->reply_failed(last_command_);
    return reply;
  }

  if (!driver_.IsOpen()) {
    // No radio to wait for, but a console on a closed link must not spin on its panels.
    const uint64_t deadline = machine_.clock().now_us() + 2 * driver_.CharTimeUs() + kReplyMarginUs;
    while (machine_.clock().now_us() < deadline) machine_.halt_until(deadline);
    PostNotice(kNoReply);
    if (share_) share_->reply_failed(last_command_);
    return reply;
  }
  return TakeReply(last_command_, n);
}

ByteString CatExchange::TakeReply(const ByteString& command, int16_t n) {
  ByteString reply;
  const Outcome outcome = Collect(command, n, reply);
  if (outcome == Outcome::Whole || outcome == Outcome::OutOfRange) {
    in_step_ = true;
    shift_next_ = false;
    last_good_[std::string(Key(command))] = reply;
    if (outcome == Outcome::OutOfRange) {
      reported_out_of_range_ = command;
      PostNotice(kOutOfRange);
    } else if (reported_out_of_range_ == command) {
      reported_out_of_range_ = ByteString{};
    }
    ClearNotice();
    if (share_) share_->reply_taken(command, reply);
    return reply;
  }
  in_step_ = false;
  HoldNotice(kNoticeHoldUs);
  if (outcome == Outcome::Garbled) reply = ByteString{};
  PostNotice(outcome == Outcome::Garbled ? kGarbled : kNoReply);
  line_busy_ = !WaitForQuietLine();
  if (share_) share_->reply_failed(command);
  return reply;
}

bool CatExchange::Resync() {
  // A radio still sending (the rest of a late reply at a slow pacing) would answer a probe
  // only after it, and each probe would add to what it still has to send.
  if (line_busy_ && (line_busy_ = !WaitForQuietLine())) return false;
  ByteString probe;
  if (shift_next_) probe.append(cat::kNothingByte);  // one byte further along the radio's framing
  probe += kProbe;
  SendBytes(probe);
  ByteString reply;
  const Outcome outcome = Collect(kProbe, kProbeReplyLength, reply);
  if (outcome == Outcome::Whole) {
    // The reading may be a late answer to an earlier probe: then the answers to the later
    // ones follow within a probe's time, and the radio is not proven yet.
    const uint64_t proven_at = machine_.clock().now_us() + kProvenQuietUs;
    while (!driver_.SerialDataReady() && machine_.clock().now_us() < proven_at)
      machine_.halt_until(proven_at);
    if (!driver_.SerialDataReady()) {
      in_step_ = true;
      shift_next_ = false;
      last_good_[std::string(Key(kProbe))] = reply;
      return true;
    }
  }
  HoldNotice(kNoticeHoldUs);
  // A probe that met a silent line has seen it quiet for longer than any wait would.
  const bool silent = outcome == Outcome::Short && reply.length() == 0;
  if (silent) {
    driver_.DiscardUnread();
  } else {
    line_busy_ = !WaitForQuietLine();
  }
  // A radio out of step is silent: every command it completes has opcode 00. One that sent
  // anything at all (a late answer) frames our commands and keeps its step.
  shift_next_ = silent;
  return false;
}

void CatExchange::HoldNotice(uint64_t for_us) {
  notice_until_us_ = std::max(notice_until_us_, machine_.clock().now_us() + for_us);
}

void CatExchange::ClearNotice() {
  const std::string& current = notices_.current();
  if (Ours(current)) {
    // Ours stays long enough to be read, however briefly the fault came; the radio's word on
    // a value out of range stays while it says so.
    if (machine_.clock().now_us() < notice_until_us_) return;
    if (current == kOutOfRange && reported_out_of_range_.length() != 0) return;
  }
  notices_.clear();
}

void CatExchange::Discard() {
  if (driver_.SerialDataReady()) NoteStrays();
  driver_.DiscardUnread();
}

void CatExchange::NoteStrays() {
  // Bytes that no command asked for: the line is garbled, even where no reply suffered.
  HoldNotice(kNoticeHoldUs);
  PostNotice(kGarbled);
}

void CatExchange::PostNotice(const char* text) {
  // A line's own notice ("COM1: device lost") says more than ours.
  if (notices_.only_standing() || Ours(notices_.current())) notices_.post(text);
}

bool CatExchange::WaitForQuietLine() {
  // The rest of a late reply must not become the head of the next one.
  const uint64_t give_up = machine_.clock().now_us() + kQuietLimitUs;
  const uint64_t quiet_us = kQuietUs + pause_us_;
  uint64_t quiet_until = machine_.clock().now_us() + quiet_us;
  driver_.DiscardUnread();
  for (;;) {
    const uint64_t now = machine_.clock().now_us();
    if (driver_.SerialDataReady()) {
      driver_.DiscardUnread();
      quiet_until = now + quiet_us;
    }
    if (now >= quiet_until) return true;
    if (now >= give_up) return false;
    machine_.halt_until(std::min(quiet_until, give_up));
  }
}

}  // namespace mp::link
