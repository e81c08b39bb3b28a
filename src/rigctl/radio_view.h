#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <optional>

#include "rigctl/cat_writes.h"
#include "rigctl/vfo_record.h"

namespace rigctl {

using FlagBytes = std::array<uint8_t, 6>;

// Bits of the status flags that clients read and write (byte index from 0).
struct FlagBit {
  size_t byte;
  uint8_t mask;
};
inline constexpr FlagBit kSplitFlag{0, 0x01};    // split frequency operation
inline constexpr FlagBit kTxFlag{0, 0x80};       // PTT keyed (Tx active)
inline constexpr FlagBit kCatPttFlag{3, 0x10};   // PTT keyed via CAT command

// The fourteen meters the console reads, in its row order.
inline constexpr std::array<uint8_t, 14> kMeterCodes = {0x00, 0x01, 0x80, 0x81, 0x83, 0x84, 0x85,
                                                        0x86, 0x87, 0xF1, 0xF5, 0xF6, 0xF3, 0xF4};

// The last whole replies the console received. A VFO record is there only once a whole status
// update has come; each meter and the flags once read.
struct Snapshot {
  std::optional<VfoRecord> vfo_a, vfo_b;
  std::array<std::optional<uint8_t>, kMeterCodes.size()> meters{};
  std::optional<FlagBytes> flags;
};

// The radio as the console knows it, shared by every client, and the writes clients asked for.
//
// Every command that goes on the wire gets the next sequence number, the console's own and the
// writes alike. A write shows in the reads at once, as the radio would hold it, and keeps
// showing until a reply to a command sent after it confirms or replaces it; a reply to a
// command sent before the write (or while it still waits in the queue) never overwrites it.
//
// Main flow only: the console and the sessions run there.
class RadioView {
 public:
  // The console's side. Number a command of the console's own as it is sent, then hand in its
  // whole reply with that number.
  uint64_t command_sent() { return ++sequence_; }
  void status_update(uint64_t sequence, const VfoRecord& vfo_a, const VfoRecord& vfo_b);
  void flags_read(uint64_t sequence, const FlagBytes& flags);
  void meter_read(uint8_t code, uint8_t value);
  // The radio is not there: reads answer "not available" until whole replies come again.
  void forget() { snapshot_ = {}; }

  // The next write for the wire, numbered as it is taken; empty when none waits. At most one
  // write for each thing waits: a newer one replaces it in its place.
  std::optional<CatCommand> take_write();
  bool write_waiting() const { return !queue_.empty(); }

  // The sessions' side: what reads show, accepted writes included.
  std::optional<VfoRecord> vfo(Vfo vfo) const;
  std::optional<FlagBytes> flags() const;
  std::optional<uint8_t> meter(uint8_t code) const;

  void write_frequency(Vfo vfo, uint32_t tens_of_hz);
  void write_mode(const ModeInfo& mode);  // VFO A: the mode command sets the main VFO's mode
  void write_split(bool on);
  void write_ptt(bool on);

 private:
  enum Target : size_t { kFrequencyA, kFrequencyB, kMode, kSplit, kPtt };
  static constexpr size_t kTargetCount = 5;
  struct Pending {
    uint32_t value;
    std::optional<uint64_t> sent;  // its sequence number, once on the wire
  };

  void write(Target target, uint32_t value);
  // A reply to a command sent after the write settles it: the radio's value counts again.
  void settle(Target target, uint64_t sequence);
  CatCommand command_for(Target target, uint32_t value) const;

  Snapshot snapshot_;
  std::array<std::optional<Pending>, kTargetCount> pending_{};
  std::deque<Target> queue_;
  uint64_t sequence_ = 0;
};

}  // namespace rigctl
