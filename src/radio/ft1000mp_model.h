#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "radio/cat_command.h"
#include "radio/radio_log.h"
#include "radio/radio_state.h"
#include "radio/random.h"

// The simulator keeps its own model of the radio, with its own tables of commands, records,
// meters and flags, apart from src/cat on purpose: it is the independent oracle the tests hold
// the console against, so a mistake in cat shows as a disagreement instead of being shared.
// Nothing here includes cat; the tests that compare the two tables stay.

namespace radio {

inline constexpr uint64_t kKeepPartial = UINT64_MAX;

struct Timing {
  uint64_t latency_us = 10'000;  // from a command's last byte to its reply's first
  uint64_t byte_time_us = 2'292; // one character on the line (4800 8N2); 0 = unpaced
  // A partial command that sees no further byte for this long is dropped, so that a lost byte
  // shifts the framing of one command only.
  uint64_t partial_timeout_us = 1'000'000;  // kKeepPartial: never

  static Timing instant() { return {0, 0, 1'000'000}; }
};

// Ways for the radio to misbehave. The reply faults (mute, answer_first, stray bytes, late) hit
// every `every`-th reply; byte drops count every reply byte sent.
struct Faults {
  bool mute = false;
  std::optional<size_t> answer_first;  // send only the first k bytes of a reply
  uint32_t drop_every = 0;             // drop every n-th reply byte; 0 = none
  std::vector<uint8_t> stray_before;   // sent ahead of a reply
  std::vector<uint8_t> stray_after;    // sent behind it
  uint64_t late_us = 0;                // added to the latency
  uint32_t every = 1;
  // When set, the reply faults hit only the replies to this command.
  std::optional<CommandBytes> only_command;
  uint64_t garbage_mean_us = 0;        // mean time between garbage bursts; 0 = none
  uint32_t garbage_max_bytes = 8;      // a burst is 1 to this many random bytes
  // From start(), every away_every_us the radio goes away for away_for_us: it hears nothing,
  // sends nothing, and on a pseudo-terminal the device disappears.
  uint64_t away_every_us = 0, away_for_us = 0;
  // The interface puts every byte sent to the radio back on the line, as it crosses (a
  // one-wire interface), ahead of any reply.
  bool echo = false;
};

// The simulated FT-1000MP, driven by time: bytes arrive at given moments, reply bytes leave
// when they are due. It frames bytes into 5-byte commands by count, acts on them, and
// schedules the replies on the line with latency, pacing and the faults set. The same model
// runs behind mpsim's pseudo-terminal, behind the console's built-in port and in tests.
class Ft1000mpModel final {
 public:
  explicit Ft1000mpModel(uint64_t seed = 1);

  RadioState& state() { return state_; }
  const RadioState& state() const { return state_; }
  const Timing& timing() const { return timing_; }
  void set_timing(const Timing& timing) { timing_ = timing; }
  void set_byte_time_us(uint64_t us) { timing_.byte_time_us = us; }
  const Faults& faults() const { return faults_; }
  void set_faults(const Faults& faults);
  void set_log(LogSink sink) { log_ = std::move(sink); }

  // The moment from which garbage bursts and absences are counted.
  void start(uint64_t now_us);
  bool present(uint64_t now_us) const;
  // When present() next changes; kNever without absences.
  uint64_t next_presence_change_us(uint64_t now_us) const;
  // The far end went away (a closed port, a client gone): queued reply bytes and a partial
  // command are dropped; the radio's state stays.
  void clear_line();

  // A byte has fully arrived from the line at now_us.
  void on_byte(uint8_t byte, uint64_t now_us);
  // The next reply byte whose time has come by now_us, if any.
  std::optional<uint8_t> take_output(uint64_t now_us);
  // When the next reply byte is due; UINT64_MAX when nothing is queued.
  uint64_t next_output_us() const;

 private:
  struct Queued {
    uint8_t byte;
    uint64_t due_us;
  };

  void execute(const CatCommand& command, uint64_t now_us);
  void send_reply(std::vector<uint8_t> reply, std::string meaning, uint64_t now_us);
  void enqueue(uint8_t byte, uint64_t earliest_us, bool paced = true);
  void release_garbage(uint64_t now_us);
  void schedule_garbage_from(uint64_t from_us);
  uint8_t living_s_meter();
  void note(uint64_t at_us, LogEvent::Kind kind, std::vector<uint8_t> bytes, std::string meaning) const;

  RadioState state_;
  Timing timing_;
  Faults faults_;
  Random random_;
  LogSink log_;

  std::vector<uint8_t> pending_;
  CommandBytes current_{};  // the command being answered
  uint64_t last_byte_us_ = 0;
  std::deque<Queued> output_;
  std::optional<uint64_t> line_free_us_;  // when the last byte queued has arrived
  uint64_t replies_ = 0;
  uint64_t reply_bytes_ = 0;
  uint64_t origin_us_ = 0;
  uint64_t next_garbage_us_ = UINT64_MAX;
};

}  // namespace radio
