#include "host/sound/sdl_audio.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>

namespace host {
namespace {

constexpr int kSampleRate = 48'000;
constexpr Uint16 kBufferSamples = 512;  // about 10 ms: tones start and stop on time
constexpr int16_t kAmplitude = 6'000;   // a quarter of full scale: a square wave is loud

// ALSA, which SDL uses where no sound server runs, tells of every failure on stderr: the
// terminal the console draws on. It may also speak later from SDL's threads (an underrun, a
// lost device), so its messages are taken over for the whole process before SDL loads it,
// and the last one is kept to say why a device did not open. Plain storage with no
// destructor, so that a message from an audio thread at exit still finds it.
std::mutex alsa_mutex;
char alsa_last[256];

__attribute__((format(printf, 5, 6))) void keep_alsa_message(const char*, int, const char*, int,
                                                             const char* format, ...) {
  char text[sizeof alsa_last];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const std::lock_guard lock(alsa_mutex);
  std::snprintf(alsa_last, sizeof alsa_last, "%s", text);
}

void quiet_alsa() {
  static const bool quiet = snd_lib_error_set_handler(&keep_alsa_message) == 0;
  (void)quiet;
}

std::string last_alsa_message(bool clear) {
  const std::lock_guard lock(alsa_mutex);
  std::string text = alsa_last;
  if (clear) alsa_last[0] = '\0';
  return text;
}

}  // namespace

SdlAudio::~SdlAudio() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

bool SdlAudio::ensure_open() {
  if (tried_) return device_ != 0;
  tried_ = true;
  quiet_alsa();
  last_alsa_message(/*clear=*/true);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    failure_ = std::string("SDL could not start its audio: ") + SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kBufferSamples;
  want.callback = &SdlAudio::fill;
  want.userdata = this;
  SDL_AudioSpec got{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &got, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    failure_ = std::string("SDL could not open an audio device: ") + SDL_GetError();
    if (const std::string alsa = last_alsa_message(/*clear=*/false); !alsa.empty()) failure_ += " (" + alsa + ")";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  sample_rate_ = got.freq;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudio::tone_on(uint32_t hz) {
  if (ensure_open()) hz_.store(hz);
}

void SdlAudio::tone_off() { hz_.store(0); }

void SdlAudio::fill(void* self, Uint8* stream, int length) {
  auto& audio = *static_cast<SdlAudio*>(self);
  auto* samples = reinterpret_cast<int16_t*>(stream);
  const int count = length / static_cast<int>(sizeof(int16_t));
  const uint32_t hz = audio.hz_.load();
  const double step = static_cast<double>(hz) / audio.sample_rate_;
  for (int i = 0; i < count; ++i) {
    if (hz == 0) {
      samples[i] = 0;
      continue;
    }
    samples[i] = audio.phase_ < 0.5 ? kAmplitude : static_cast<int16_t>(-kAmplitude);
    audio.phase_ += step;
    if (audio.phase_ >= 1.0) audio.phase_ -= 1.0;
  }
}

}  // namespace host
