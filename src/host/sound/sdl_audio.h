#pragma once
#include <SDL.h>

#include <atomic>
#include <string>

#include "screen/speaker.h"

namespace host {

// The speaker as an SDL audio square wave. The device is opened at the first tone and
// kept open, playing silence between tones. Without an audio device tones are silent:
// failure() says why, and the sound library's own messages never reach the terminal.
class SdlAudio final : public screen::AudioOut {
 public:
  SdlAudio() = default;
  ~SdlAudio() override;
  SdlAudio(const SdlAudio&) = delete;
  SdlAudio& operator=(const SdlAudio&) = delete;

  void tone_on(uint32_t hz) override;
  void tone_off() override;
  const std::string& failure() const { return failure_; }

 private:
  bool ensure_open();
  static void fill(void* self, Uint8* stream, int length);

  SDL_AudioDeviceID device_ = 0;
  bool tried_ = false;
  std::string failure_;
  int sample_rate_ = 0;
  std::atomic<uint32_t> hz_{0};
  double phase_ = 0;  // audio thread only: where in the period the wave is, 0 to 1
};

}  // namespace host
