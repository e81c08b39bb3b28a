#pragma once
#include <cstdint>
#include <deque>
#include <optional>

#include "link/byte_string.h"
#include "link/notices.h"
#include "link/serial_driver.h"
#include "pc/machine.h"

namespace mp::link {

// Another user of the radio's line (the rig-control server), which the exchange lets in
// between its own exchanges: told of every command the console sends and of what came of every
// read (a whole, confirmed reply, or none); its own commands go out whenever the line is free.
// A shared read is answered like the console's own: its reply, too, is handed back.
class LineShare {
 public:
  virtual ~LineShare() = default;
  // A command of the console's own has gone on the wire.
  virtual void command_sent(const ByteString& command) = 0;
  // The reply to the read last sent (the console's or a shared one) came whole and confirmed.
  virtual void reply_taken(const ByteString& command, const ByteString& reply) = 0;
  // The read got no usable reply: none, short, garbled, not sent because the radio is out of
  // step, or no device.
  virtual void reply_failed(const ByteString& command) = 0;
  virtual std::optional<ByteString> next_command() = 0;
};

// One command, then its reply, over the serial driver. Every wait halts the virtual PC
// instead of spinning.
//
// The radio frames commands by count alone, so a byte lost or added on the way to it leaves
// it out of step until something puts it back. After a reply fails (none, or garbled) the
// exchange is out of step: before the next command it probes with the main S-meter read,
// preceded by one zero byte after each probe that got no answer, so that within five probes
// one meets the radio's framing, whether or not the radio drops partial commands. Every misframed
// completion of those bytes has opcode 00, which does nothing; a well-formed meter reply
// proves the radio in step. A probe is one short exchange, so keys are taken between probes.
class CatExchange {
 public:
  // A reply fails when no byte of it has come for this long (plus a character time).
  static constexpr uint64_t kReplyMarginUs = 400'000;
  // After a reply failed, what trickles in is dropped until the line is quiet this long.
  static constexpr uint64_t kQuietUs = 50'000;
  // A line that never goes quiet (noise, a device streaming at another rate) must not hold
  // the console: the discarding stops after this long, and the next command discards again.
  static constexpr uint64_t kQuietLimitUs = 1'000'000;
  // A command that does not read, given while the radio is out of step, waits at most this
  // long to be sent once it is in step again; then it is dropped.
  static constexpr uint64_t kHoldUs = 5'000'000;
  static constexpr size_t kHeldCommands = 8;
  // After a probe's good reply the line must stay quiet this long, longer than one failed
  // probe takes, before the radio counts as in step.
  static constexpr uint64_t kProvenQuietUs = 500'000;
  // The exchange's own notice stays at least this long after the last failure.
  static constexpr uint64_t kNoticeHoldUs = 1'000'000;
  // How long after trouble on the line (a failed reply, stray bytes) replies whose form cannot
  // show a stray byte are checked for bytes that follow them.
  static constexpr uint64_t kWatchfulUs = 30'000'000;

  CatExchange(pc::Machine& machine, SerialDriver& driver, Notices& notices);

  // Sends every byte of a copy of s, first byte first. Unread bytes are dropped just before
  // the first byte and again just before the last one: nothing received by then can be the
  // reply, since the radio answers only a whole command. While the radio is out of step a
  // read is not sent (its reply comes back empty) and another command is held.
  void SendCatCommand(ByteString s);
  // Waits for n bytes and returns them. A reply that stops short returns what came, a
  // garbled one (bytes before the command had left, bytes beyond a form-less reply, a reply
  // that cannot be the radio's) returns empty: either way shorter than n. Empty at once for n
  // below 1.
  ByteString ReceiveCatReply(int16_t n);

  bool InStep() const { return in_step_; }

  void set_share(LineShare* share) { share_ = share; }
  // Sends the shared commands that wait, if the line is free: no exchange under way, no reply
  // awaited, the radio in step. For any waiting point of the program.
  void SendShared();

 private:
  enum class Outcome { Whole, Short, Garbled };

  void SendBytes(const ByteString& s);
  void SendSharedNow();
  void Discard();
  void NoteTrouble();
  void ClearNotice();
  // Collects the reply to a command just sent and settles what came of it.
  ByteString TakeReply(const ByteString& command, int16_t n);
  Outcome Collect(const ByteString& command, int16_t n, ByteString& reply);
  bool Resync();
  void Hold(const ByteString& command);
  void SendHeld();
  void PostFailure(const char* text);
  void WaitForQuietLine();

  pc::Machine& machine_;
  SerialDriver& driver_;
  Notices& notices_;

  ByteString last_command_;
  bool reply_skipped_ = false;  // the last command was a read that was not sent
  bool awaiting_reply_ = false;  // a read was sent, its reply not yet taken
  int busy_ = 0;                 // inside an exchange
  LineShare* share_ = nullptr;
  bool in_step_ = true;
  uint64_t last_byte_written_us_ = pc::kNever;  // of the command whose reply is next looked for
  bool shift_next_ = false;     // the next probe goes one byte further along
  uint64_t last_failure_us_ = pc::kNever;  // none yet
  uint64_t watchful_until_us_ = 0;
  struct Held {
    ByteString command;
    uint64_t since_us;
  };
  std::deque<Held> held_;
};

}  // namespace mp::link
