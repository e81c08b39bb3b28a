/*
 * Drives the speaker on a virtual clock, so that the start and stop of each tone can be checked to
 * the microsecond. The speaker's delays move the same clock that the recording audio and the
 * scripted keys are built on.
 */
#include "pc/virtual_clock.h"
#include "screen/speaker.h"

#include <gtest/gtest.h>

#include "screen/keyboard.h"
#include "support/recording_audio.h"
#include "support/recording_console.h"
#include "support/scripted_keys.h"

namespace {

struct SpeakerTest : ::testing::Test {
  pc::VirtualClock clock;
  pc::Machine machine{clock};
  RecordingAudio audio{clock};
  screen::Speaker speaker{machine, audio};
};

TEST_F(SpeakerTest, TonesAreRecordedWithTheirStartAndStop) {
  speaker.sound(1000);
  speaker.delay(100);
  speaker.nosound();
  speaker.delay(5);
  speaker.sound(200);
  speaker.delay(10000);
  speaker.nosound();
  // Delays are in milliseconds, tones in microseconds: 100 + 5 ms puts the second start at
  // 105'000, and 10'000 ms more puts its stop at 10'105'000.
  EXPECT_EQ(audio.tones, (std::vector<Tone>{{1000, 0, 100'000}, {200, 105'000, 10'105'000}}));
}

TEST_F(SpeakerTest, EighteenHertzAndBelowAreIgnored) {
  speaker.sound(18);
  speaker.sound(0);
  speaker.nosound();
  EXPECT_TRUE(audio.tones.empty());
  speaker.sound(19);
  speaker.nosound();
  EXPECT_EQ(audio.tones, (std::vector<Tone>{{19, 0, 0}}));
}

TEST_F(SpeakerTest, KeysTypedDuringTheWaitAreBuffered) {
  RecordingConsole console;
  screen::Keyboard keyboard{machine, console};
  ScriptedKeys keys{clock, keyboard};
  machine.add_source(keys);
  keys.press_at(2'000'000, 'a');
  keys.press_at(7'000'000, 'b');
  speaker.sound(200);
  speaker.delay(10000);
  speaker.nosound();
  // The keys at 2 and 7 seconds did not cut the wait short.
  EXPECT_EQ(clock.now_us(), 10'000'000u);
  EXPECT_EQ(keyboard.buffered(), 2);
  EXPECT_EQ(keyboard.read_key(), 'a');
  EXPECT_EQ(keyboard.read_key(), 'b');
}

}  // namespace
