#include "link/cat_exchange.h"

#include <algorithm>

#include "link/reply_check.h"

namespace mp::link {

namespace {

constexpr const char* kNoReply = "no reply from radio";
constexpr const char* kGarbled = "garbled reply from radio";
constexpr const char* kDropped = "command not sent: radio out of step";

const ByteString kProbe{0x00, 0x00, 0x00, 0x00, 0xF7};  // main S-meter read
constexpr int16_t kProbeReplyLength = 5;

// A look for early bytes counts only this soon after the last byte was written.
constexpr uint64_t kPromptChars = 2;

// Bytes beyond a form-less reply would follow its last byte by a character time at most.
uint64_t TrailingWaitUs(uint64_t char_us) { return char_us + char_us / 2; }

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
  for (int i = 1; i <= n; ++i) {
    if (i == 1) Discard();
    if (i == n) {
      // Nothing that has come in by now can answer this command: the radio has not got it whole.
      driver_.WaitTransmitterReady();
      Discard();
      last_byte_written_us_ = machine_.clock().now_us();
    }
    driver_.SerialSendByte(s[i]);
  }
}

void CatExchange::SendCatCommand(ByteString s) {
  reply_skipped_ = false;
  awaiting_reply_ = false;
  if (s.length() == 0) return;
  const Busy busy(busy_);
  last_command_ = s;
  if (in_step_ && driver_.IsOpen()) SendSharedNow();
  if (!in_step_ && driver_.IsOpen() && !Resync()) {
    if (AnswersCommand(s)) {
      reply_skipped_ = true;
    } else {
      Hold(s);
    }
    return;
  }
  SendHeld();
  SendBytes(s);
  if (share_) share_->command_sent(s);
  awaiting_reply_ = AnswersCommand(s) && driver_.IsOpen();
}

void CatExchange::SendShared() {
  if (share_ == nullptr || busy_ != 0 || awaiting_reply_ || !in_step_ || !driver_.IsOpen()) return;
  const Busy busy(busy_);
  SendSharedNow();
}

void CatExchange::SendSharedNow() {
  if (share_ == nullptr) return;
  // A shared read that fails puts the radio out of step: what waits goes out once it is back.
  while (in_step_) {
    const std::optional<ByteString> command = share_->next_command();
    if (!command) return;
    SendBytes(*command);
    if (AnswersCommand(*command)) TakeReply(*command, ReplyLength(*command));
  }
}

CatExchange::Outcome CatExchange::Collect(const ByteString& command, int16_t n, ByteString& reply) {
  const uint64_t char_us = driver_.CharTimeUs();
  const uint64_t gap_us = kReplyMarginUs + char_us;
  // The radio answers only once the command's last byte has reached it: what came while that
  // byte was on its way is not the reply. The look is taken a character time after the byte
  // was handed over, when it is on the line; a radio (or a pseudo-terminal) that has it sooner
  // still needs a character time for the first byte of its answer.
  const uint64_t written_us = last_byte_written_us_;
  const bool just_sent = written_us != pc::kNever;
  last_byte_written_us_ = pc::kNever;
  if (just_sent) machine_.sleep_until(written_us + char_us);
  // Only a look taken while the byte is still leaving can tell: a main flow held up (a loaded
  // host) may look when the real reply is already in.
  const bool prompt = just_sent && machine_.clock().now_us() <= written_us + kPromptChars * char_us;
  const bool early = prompt && driver_.SerialDataReady();
  if (early) driver_.DiscardUnread();
  // The first byte takes its own character time on the line; each one after it may follow
  // after a pause of the radio's, as long as no gap exceeds the margin.
  uint64_t deadline = machine_.clock().now_us() + char_us + gap_us;
  // The radio sends a reply back to back: from the first bytes, taken as they come, the rest
  // are due one character time apart, and the wait dozes until the last one is instead of
  // waking for each. Any still missing then come one wait at a time, as from a radio that pauses.
  bool rest_known = false;
  uint64_t rest_due = 0;
  while (reply.length() < n) {
    const uint64_t now = machine_.clock().now_us();
    if (driver_.SerialDataReady()) {
      while (reply.length() < n && driver_.SerialDataReady()) reply.append(driver_.SerialReadByte());
      deadline = now + gap_us;
      if (!rest_known) rest_due = now + static_cast<uint64_t>(n - reply.length()) * char_us;
      rest_known = true;
    } else if (now < deadline) {
      if (now < rest_due) {
        machine_.doze_until(std::min(rest_due, deadline));
      } else {
        machine_.halt_until(deadline);
      }
    } else {
      break;
    }
  }
  if (reply.length() < n) return early ? Outcome::Garbled : Outcome::Short;
  if (early || driver_.SerialDataReady() || !ReplyWellFormed(command, reply)) return Outcome::Garbled;
  if (!ReplyFormShowsStrays(command) && machine_.clock().now_us() < watchful_until_us_) {
    // On a line that has shown trouble, a reply that began with stray bytes is told by the
    // bytes that follow it. A clean line is spared the wait.
    machine_.sleep_until(machine_.clock().now_us() + TrailingWaitUs(char_us));
    if (driver_.SerialDataReady()) return Outcome::Garbled;
  }
  return Outcome::Whole;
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
    PostFailure(kNoReply);
    if (share_) share_->reply_failed(last_command_);
    return reply;
  }
  return TakeReply(last_command_, n);
}

ByteString CatExchange::TakeReply(const ByteString& command, int16_t n) {
  ByteString reply;
  const Outcome outcome = Collect(command, n, reply);
  if (outcome == Outcome::Whole) {
    in_step_ = true;
    shift_next_ = false;
    ClearNotice();
    if (share_) share_->reply_taken(command, reply);
    return reply;
  }
  in_step_ = false;
  last_failure_us_ = machine_.clock().now_us();
  NoteTrouble();
  if (outcome == Outcome::Garbled) reply = ByteString{};
  PostFailure(outcome == Outcome::Garbled ? kGarbled : kNoReply);
  WaitForQuietLine();
  if (share_) share_->reply_failed(command);
  return reply;
}

bool CatExchange::Resync() {
  ByteString probe;
  if (shift_next_) probe.append(0x00);  // one byte further along the radio's framing
  probe += kProbe;
  SendBytes(probe);
  ByteString reply;
  const Outcome outcome = Collect(kProbe, kProbeReplyLength, reply);
  if (outcome == Outcome::Whole) {
    // The reading may be a late answer to an earlier probe: then the answers to the later
    // ones follow within a probe's time, and the radio is not proven yet.
    machine_.sleep_until(machine_.clock().now_us() + kProvenQuietUs);
    if (!driver_.SerialDataReady()) {
      in_step_ = true;
      shift_next_ = false;
      return true;
    }
  }
  driver_.DiscardUnread();
  last_failure_us_ = machine_.clock().now_us();
  // A radio out of step is silent: every command it completes has opcode 00. One that sent
  // anything at all (a late answer) frames our commands and keeps its step.
  shift_next_ = outcome == Outcome::Short && reply.length() == 0;
  return false;
}

void CatExchange::ClearNotice() {
  const std::string& current = notices_.current();
  const bool ours = current == kNoReply || current == kGarbled || current == kDropped;
  // Ours stays long enough to be read, however briefly the fault came.
  if (ours && last_failure_us_ != pc::kNever && machine_.clock().now_us() - last_failure_us_ < kNoticeHoldUs) return;
  notices_.clear();
}

void CatExchange::Discard() {
  if (driver_.SerialDataReady()) {
    // Bytes that no command asked for: the line is garbled, even where no reply suffered.
    NoteTrouble();
    last_failure_us_ = machine_.clock().now_us();
    PostFailure(kGarbled);
  }
  driver_.DiscardUnread();
}

void CatExchange::NoteTrouble() { watchful_until_us_ = machine_.clock().now_us() + kWatchfulUs; }

void CatExchange::Hold(const ByteString& command) {
  if (held_.size() == kHeldCommands) {
    held_.pop_front();
    notices_.post(kDropped);
  }
  held_.push_back({command, machine_.clock().now_us()});
}

void CatExchange::SendHeld() {
  while (!held_.empty()) {
    const Held h = held_.front();
    held_.pop_front();
    if (machine_.clock().now_us() - h.since_us > kHoldUs) {
      notices_.post(kDropped);
      continue;
    }
    SendBytes(h.command);
  }
}

void CatExchange::PostFailure(const char* text) {
  // A line's own notice ("COM1: device lost") says more than ours.
  const std::string& current = notices_.current();
  if (notices_.only_standing() || current == kNoReply || current == kGarbled) notices_.post(text);
}

void CatExchange::WaitForQuietLine() {
  // The rest of a late reply must not become the head of the next one.
  const uint64_t give_up = machine_.clock().now_us() + kQuietLimitUs;
  uint64_t quiet_until = machine_.clock().now_us() + kQuietUs;
  driver_.DiscardUnread();
  for (;;) {
    const uint64_t now = machine_.clock().now_us();
    if (driver_.SerialDataReady()) {
      driver_.DiscardUnread();
      quiet_until = now + kQuietUs;
    }
    const uint64_t until = std::min(quiet_until, give_up);
    if (now >= until) break;
    machine_.halt_until(until);
  }
}

}  // namespace mp::link
