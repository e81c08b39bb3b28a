#include "host/sdl_audio.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

// SDL's disk driver writes what would be played into a file, at the pace of playing.
TEST(SdlAudio, ToneIsASquareWaveOfItsFrequency) {
  char path[] = "/tmp/mpconsole-audio-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path, 1);

  const auto size = [&] {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return static_cast<long>(in.tellg());
  };
  {
    host::SdlAudio audio;
    audio.tone_on(1000);
    ASSERT_TRUE(audio.failure().empty()) << audio.failure();
    // Wait for a tenth of a second of sound or more; a slow machine only makes it later.
    for (int i = 0; i < 1000 && size() < 48'000 / 10 * 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    audio.tone_off();
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::remove(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);

  // The lengths of the runs of one sign, silence aside; the first and last may be cut.
  std::vector<int> runs;
  int16_t last = 0;
  for (const int16_t s : samples) {
    if (s == 0) continue;
    EXPECT_EQ(std::abs(s), 6000);
    if (!runs.empty() && (s > 0) == (last > 0)) {
      ++runs.back();
    } else {
      runs.push_back(1);
    }
    last = s;
  }
  ASSERT_GE(runs.size(), 20u);
  for (size_t i = 1; i + 1 < runs.size(); ++i) {
    EXPECT_NEAR(runs[i], 24, 1) << "half period " << i;  // 48000 samples per second / 1000 Hz / 2
  }
}

}  // namespace
