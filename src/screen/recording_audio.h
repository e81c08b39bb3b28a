#pragma once
#include <cstdint>
#include <vector>

#include "pc/clock.h"
#include "screen/speaker.h"

namespace screen {

// Records every tone with its start and stop on the injected clock.
class RecordingAudio final : public AudioOut {
 public:
  struct Tone {
    uint32_t hz;
    uint64_t start_us;
    uint64_t stop_us;  // pc::kNever while it sounds
    bool operator==(const Tone&) const = default;
  };

  explicit RecordingAudio(const pc::Clock& clock) : clock_(clock) {}

  void tone_on(uint32_t hz) override {
    tone_off();
    tones.push_back({hz, clock_.now_us(), pc::kNever});
  }
  void tone_off() override {
    if (!tones.empty() && tones.back().stop_us == pc::kNever) tones.back().stop_us = clock_.now_us();
  }

  std::vector<Tone> tones;

 private:
  const pc::Clock& clock_;
};

}  // namespace screen
