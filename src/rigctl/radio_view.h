#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <span>

#include "cat/commands.h"
#include "cat/meters.h"
#include "cat/status_flags.h"
#include "cat/vfo_record.h"
#include "rigctl/client_record.h"

namespace rigctl {

using cat::Vfo;

// What one read of the radio confirms: both VFO records (the status update), the flags, or
// one meter (kFirstMeter + its place in cat::MeterTable).
using Item = size_t;
inline constexpr Item kVfoItem = 0, kFlagsItem = 1, kFirstMeter = 2;
inline constexpr size_t kItemCount = kFirstMeter + cat::MeterTable.size();
std::optional<Item> meter_item(uint8_t code);
// The read that confirms an item, and the item a read confirms.
cat::Command read_command(Item item);
std::optional<Item> item_read_by(std::span<const uint8_t> command);

// The last whole replies the console received. A VFO record is there only once a whole status
// update has come; each meter and the flags once read.
struct Snapshot {
  std::optional<cat::VfoRecordBytes> vfo_a, vfo_b;
  std::array<std::optional<uint8_t>, cat::MeterTable.size()> meters{};
  std::optional<cat::FlagBytes> flags;
};

// Whether a value can be answered: Ready (the radio confirmed it lately, or since the client
// asked), Wait (a read of it is on its way), Timeout (the radio does not answer).
enum class Need { Ready, Wait, Timeout };
// A write: waiting to leave, gone to the radio, or dropped (refused, or not gone in time).
enum class WriteState { Waiting, Sent, Dropped };

// The radio as the console knows it, shared by every client, and what clients asked to send.
//
// A value counts as the radio's word for kFreshUs after the reply that carried it. A client
// asking for an older one waits for a read on its behalf, which goes out in the free line like
// a write (at most one per kReadEveryUs for each item): when the console polls, its reads keep
// every value fresh; when it does not (scanning off, a frequency entry, a tone), they do. While
// the radio does not answer (its last read got no usable reply), an old value is not answered
// and writes are refused at once.
//
// Every command that goes on the wire gets the next sequence number, the console's own, the
// writes and the shared reads alike. A write shows in the reads once it has left, and keeps
// showing until a reply to a command sent after it confirms or replaces it; a reply to a
// command sent before it never overwrites it. A write or read not gone within kLeaveUs is
// dropped, never sent later.
//
// Time comes in from the caller. Main flow only: the console and the sessions run there.
class RadioView {
 public:
  static constexpr uint64_t kFreshUs = 1'500'000;
  static constexpr uint64_t kReadEveryUs = 1'000'000;
  static constexpr uint64_t kLeaveUs = 2'000'000;
  static constexpr uint64_t kAnswerUs = 2'000'000;  // a client waits this long for a read

  // The console's side. Number a command of the console's own as it is sent, then hand in its
  // whole reply with that number; or say that a read got no usable reply.
  uint64_t command_sent() { return ++sequence_; }
  void status_update(uint64_t sequence, const cat::VfoRecordBytes& vfo_a, const cat::VfoRecordBytes& vfo_b, uint64_t now_us);
  void flags_read(uint64_t sequence, const cat::FlagBytes& flags, uint64_t now_us);
  void meter_read(uint8_t code, uint8_t value, uint64_t now_us);
  void read_failed(std::optional<Item> item, uint64_t now_us);

  struct Shared {
    cat::Command command;
    uint64_t sequence;
  };
  // The next command for the wire, numbered as it is taken; empty when none waits.
  std::optional<Shared> take_command(uint64_t now_us);
  bool command_waiting() const { return !queue_.empty(); }
  bool answering() const { return !silent_; }

  // The sessions' side. need() before reading an item, with the time the client asked.
  Need need(Item item, uint64_t asked_us, uint64_t now_us);
  // What reads show: the last replies with the writes that have left.
  std::optional<cat::VfoRecordBytes> vfo(Vfo vfo) const;
  std::optional<cat::FlagBytes> flags() const;
  std::optional<uint8_t> meter(uint8_t code) const;
  // When the radio last confirmed an item (its reply came); empty before the first.
  std::optional<uint64_t> confirmed_at(Item item) const { return confirmed_us_[item]; }

  // A write for the wire: its ticket, or empty when refused because the radio does not answer.
  // write_state() tells how it went, until it is Sent or Dropped (then the ticket is spent).
  std::optional<uint64_t> write_frequency(Vfo vfo, uint32_t tens_of_hz, uint64_t now_us);
  std::optional<uint64_t> write_mode(const ClientMode& mode, uint64_t now_us);  // the main VFO's
  std::optional<uint64_t> write_split(bool on, uint64_t now_us);
  std::optional<uint64_t> write_ptt(bool on, uint64_t now_us);
  WriteState write_state(uint64_t ticket, uint64_t now_us);
  void forget_write(uint64_t ticket) { outcomes_.erase(ticket); }

  // PTT belongs to the connections whose key left for the radio: an unkey that left frees it
  // for all; a connection that goes unkeys only when it was the last owner.
  void keyed_by(const void* owner) { ptt_owners_.insert(owner); }
  void unkeyed() { ptt_owners_.clear(); }
  bool owns_ptt(const void* owner) const { return ptt_owners_.count(owner) != 0; }
  void release_ptt(const void* owner, uint64_t now_us);

 private:
  enum Target : size_t { kFrequencyA, kFrequencyB, kMode, kSplit, kPtt };
  static constexpr size_t kTargetCount = 5;
  struct Pending {
    uint32_t value;
    uint64_t sent;  // its sequence number
  };
  struct Queued {
    bool read;
    size_t what;     // a Target, or an Item for a read
    uint32_t value;  // of a write
    uint64_t ticket;  // 0: nobody waits for the outcome
    uint64_t since_us;
  };

  std::optional<uint64_t> write(Target target, uint32_t value, uint64_t now_us, bool awaited = true);
  void confirmed(Item item, uint64_t now_us);
  // A reply to a command sent after the write settles it: the radio's value counts again.
  void settle(Target target, uint64_t sequence);
  void drop_late(uint64_t now_us);
  cat::Command command_for(const Queued& q) const;

  Snapshot snapshot_;
  std::array<std::optional<Pending>, kTargetCount> pending_{};
  std::array<std::optional<uint64_t>, kItemCount> confirmed_us_{}, failed_us_{}, requested_us_{};
  std::array<bool, kItemCount> read_queued_{};
  bool silent_ = false;
  std::deque<Queued> queue_;
  std::map<uint64_t, WriteState> outcomes_;
  uint64_t next_ticket_ = 1;
  std::set<const void*> ptt_owners_;
  uint64_t sequence_ = 0;
};

}  // namespace rigctl
