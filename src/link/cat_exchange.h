#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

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
  // A command waits for the line: while the console does not poll, only this puts a radio that
  // went out of step back in step.
  virtual bool command_waiting() const = 0;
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
//
// A reply is handed back only once it is confirmed: the line stayed quiet behind it for as long
// as a reply shifted by a stray byte ahead of it would have taken to show its own last byte, or
// its bytes are those of the last good reply to the same command (then a shift changes nothing).
class CatExchange {
 public:
  // A reply fails when no byte of it has come for this long (plus a character time). Longer
  // than the slowest pacing the radio can be set to (255 ms between bytes).
  static constexpr uint64_t kReplyMarginUs = 400'000;
  // After a reply failed, what trickles in is dropped until the line is quiet this long, plus
  // the pause the radio has been seen to put between reply bytes.
  static constexpr uint64_t kQuietUs = 50'000;
  // A line that never goes quiet (noise, a device streaming at another rate, a slow radio
  // still sending) must not hold the console: the discarding stops after this long, and the
  // next command discards again before it probes.
  static constexpr uint64_t kQuietLimitUs = 1'000'000;
  // After a probe's good reply the line must stay quiet this long, longer than one failed
  // probe takes and than the slowest pacing's pause, before the radio counts as in step.
  static constexpr uint64_t kProvenQuietUs = 500'000;
  // While the console does not poll, a command that waits for the line probes a radio out of
  // step at most this often.
  static constexpr uint64_t kSharedProbeEveryUs = 1'000'000;
  // A reply is looked for this long after it is due: the far end's own lateness in sending it
  // and the host's in handing it on. A reply later than that is followed byte by byte.
  static constexpr uint64_t kPredictMarginUs = 300;
  // A reply is confirmed when no byte has followed it for one of its byte intervals and this.
  static constexpr uint64_t kConfirmMarginUs = 5'000;
  // The exchange's own notice stays at least this long after the last failure.
  static constexpr uint64_t kNoticeHoldUs = 1'000'000;
  // A wait that returns this much past its end was overslept by the host, not by the radio.
  static constexpr uint64_t kOversleptUs = 100'000;
  // The word that the interface echoes stays this long.
  static constexpr uint64_t kEchoNoticeUs = 3'000'000;

  CatExchange(pc::Machine& machine, SerialDriver& driver, Notices& notices);

  // Sends every byte of a copy of s, first byte first. Unread bytes are dropped just before
  // the first byte and again just before the last one: nothing received by then can be the
  // reply, since the radio answers only a whole command (an interface's echo of the command is
  // taken and checked). While the radio does not answer (out of step, and the probe fails), a
  // read is not sent (its reply comes back empty) and another command is refused with a notice.
  void SendCatCommand(ByteString s);
  // Waits for n bytes and returns them. A reply that stops short returns what came, a
  // garbled one (bytes before the command had left, bytes behind the reply, a reply that
  // cannot be the radio's) returns empty: either way shorter than n. Empty at once for n
  // below 1.
  ByteString ReceiveCatReply(int16_t n);

  bool InStep() const { return in_step_; }
  bool Echoes() const { return echo_; }

  void set_share(LineShare* share) { share_ = share; }
  // Sends the shared commands that wait, if the line is free: no exchange under way, no reply
  // awaited, the radio in step. For any waiting point of the program.
  void SendShared();

 private:
  // OutOfRange: confirmed and framed, with a value the radio cannot have, which it has said
  // twice on a line in step: the radio's own word.
  enum class Outcome { Whole, OutOfRange, Short, Garbled };

  void SendBytes(const ByteString& s);
  // Takes what is unread just before a command's last byte: the head of an interface's echo
  // of the command (how many bytes of it), or stray bytes, dropped and noted.
  int TakeEchoHead(const ByteString& s);
  // Waits for the rest of the echo after the first `taken` bytes; false when it does not come
  // or is not the command.
  bool TakeEchoTail(const ByteString& s, int taken);
  void SendSharedNow();
  void Discard();
  void NoteStrays();
  void HoldNotice(uint64_t for_us);
  void ClearNotice();
  // Collects the reply to a command just sent and settles what came of it.
  ByteString TakeReply(const ByteString& command, int16_t n);
  Outcome Collect(const ByteString& command, int16_t n, ByteString& reply);
  Outcome Confirm(const ByteString& command, const ByteString& reply, uint64_t last_at_us,
                  uint64_t interval_us);
  // Halts (or dozes) until then; a wait the host overslept moves the deadline on.
  void Wait(uint64_t until_us, bool doze, uint64_t& deadline_us);
  bool Resync();
  void PostNotice(const char* text);
  bool WaitForQuietLine();
  const ByteString* LastGood(const ByteString& command) const;

  pc::Machine& machine_;
  SerialDriver& driver_;
  Notices& notices_;

  ByteString last_command_;
  bool reply_skipped_ = false;   // the last command was a read that was not sent
  bool awaiting_reply_ = false;  // a read was sent, its reply not yet taken
  int busy_ = 0;                 // inside an exchange
  LineShare* share_ = nullptr;
  bool in_step_ = true;
  uint64_t last_byte_written_us_ = pc::kNever;  // of the command whose reply is next looked for
  bool send_garbled_ = false;                   // the echo of the command just sent was wrong
  bool shift_next_ = false;                     // the next probe goes one byte further along
  bool line_busy_ = false;                      // the last wait for a quiet line gave up
  uint64_t notice_until_us_ = 0;                // our notice stays until then
  uint64_t shared_probe_us_ = pc::kNever;       // the last probe for a waiting shared command
  uint64_t pause_us_ = 0;                       // between the radio's reply bytes, beyond a character time
  bool echo_ = false;                           // the interface echoes every command
  // The last confirmed reply to each command, by the command's bytes.
  std::map<std::string, ByteString, std::less<>> last_good_;
  // A reply out of range seen once, and the command of the one accepted last.
  ByteString out_of_range_command_, out_of_range_reply_;
  ByteString reported_out_of_range_;
};

}  // namespace mp::link
