#pragma once
#include <cstdint>
#include <deque>

#include "pc/clock.h"
#include "pc/event_source.h"
#include "screen/key_table.h"

// A key source for tests: key presses due at given times of the injected clock, delivered
// at the machine's waiting points as the host sources deliver theirs.
class ScriptedKeys final : public pc::EventSource {
 public:
  ScriptedKeys(const pc::Clock& clock, screen::Keyboard& keyboard) : clock_(clock), keyboard_(keyboard) {}

  void press_at(uint64_t at_us, screen::HostKey key) { script_.push_back({at_us, key}); }
  void press_at(uint64_t at_us, uint8_t character) { press_at(at_us, screen::character_key(character)); }
  bool done() const { return script_.empty(); }

  void poll() override {
    while (!script_.empty() && script_.front().at_us <= clock_.now_us()) {
      screen::deliver(keyboard_, script_.front().key);
      script_.pop_front();
    }
  }
  uint64_t next_event_us() const override { return script_.empty() ? pc::kNever : script_.front().at_us; }

 private:
  struct Press {
    uint64_t at_us;
    screen::HostKey key;
  };
  const pc::Clock& clock_;
  screen::Keyboard& keyboard_;
  std::deque<Press> script_;  // in order of time
};
