#pragma once
#include <cstdint>

#include "pc/machine.h"

namespace screen {

// Where tones go: an audio square wave on the host, a recorder in tests.
class AudioOut {
 public:
  virtual ~AudioOut() = default;
  virtual void tone_on(uint32_t hz) = 0;
  virtual void tone_off() = 0;
};

// The PC speaker and the millisecond wait.
class Speaker {
 public:
  Speaker(pc::Machine& machine, AudioOut& audio);
  void sound(uint32_t hz);  // 18 Hz and below are ignored, as the timer cannot make them
  // Waits without spinning; the window stays alive, keys are buffered, interrupts served.
  void delay(uint32_t ms);
  void nosound();
  // A whole tone: sound, delay, nosound.
  void tone(uint32_t hz, uint32_t ms);

 private:
  pc::Machine& machine_;
  AudioOut& audio_;
  bool on_ = false;
};

}  // namespace screen
