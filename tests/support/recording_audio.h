#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "pc/clock.h"
#include "screen/speaker.h"

struct Tone {
  uint32_t hz;
  uint64_t on_us;
  uint64_t off_us;  // pc::kNever while it sounds
  uint64_t length_ms() const { return (off_us - on_us) / 1000; }
  bool operator==(const Tone&) const = default;
};

// Records every tone with its start and stop on the clock; a new tone ends the one before.
// on_tone runs as a tone starts, so a test can look at the screen while it sounds.
class RecordingAudio final : public screen::AudioOut {
 public:
  explicit RecordingAudio(const pc::Clock& clock) : clock_(clock) {}

  void tone_on(uint32_t hz) override {
    tone_off();
    tones.push_back({hz, clock_.now_us(), pc::kNever});
    if (on_tone) on_tone();
  }
  void tone_off() override {
    if (!tones.empty() && tones.back().off_us == pc::kNever) tones.back().off_us = clock_.now_us();
  }

  std::vector<Tone> tones;
  std::function<void()> on_tone;

 private:
  const pc::Clock& clock_;
};
