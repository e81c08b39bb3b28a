#include "host/sound/sdl_audio.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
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

// Reads what is written on fds 1 and 2 while it lives: the terminal the console draws on.
class TerminalCapture {
 public:
  TerminalCapture() : file_(std::tmpfile()) {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {1, 2}) {
      saved_[fd - 1] = ::dup(fd);
      ::dup2(fileno(file_), fd);
    }
  }
  ~TerminalCapture() {
    restore();
    std::fclose(file_);
  }
  std::string text() {
    restore();
    std::rewind(file_);
    std::string text;
    for (int c; (c = std::fgetc(file_)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
  }

 private:
  void restore() {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {1, 2}) {
      if (saved_[fd - 1] < 0) continue;
      ::dup2(saved_[fd - 1], fd);
      ::close(saved_[fd - 1]);
      saved_[fd - 1] = -1;
    }
  }
  std::FILE* file_;
  int saved_[2] = {-1, -1};
};

// The sound library, asked for a device that is not there, explains itself on stderr unless
// told otherwise. The name is one no machine has, so the open fails wherever the test runs.
TEST(SdlAudio, WithoutADeviceTonesAreSilentAndNoLibraryWritesOnTheTerminal) {
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("AUDIODEV", "mpconsole-no-such-device", 1);
  std::string failure;
  TerminalCapture terminal;
  {
    host::SdlAudio audio;
    audio.tone_on(200);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    audio.tone_off();
    audio.tone_on(1000);  // no second try, no second message
    audio.tone_off();
    failure = audio.failure();
  }
  const std::string written = terminal.text();
  unsetenv("AUDIODEV");
  EXPECT_EQ(written, "");
  EXPECT_NE(failure.find("could not open an audio device"), std::string::npos) << failure;
}

}  // namespace
