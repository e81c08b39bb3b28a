#include "host/host_clock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr uint64_t kLongUs = 10'000'000;  // a wait that a test must never sit out

TEST(HostClock, TimedWaitsEndNoEarlierThanTheirDeadline) {
  host::HostClock clock;
  for (const uint64_t span_us : {1u, 300u, 2'292u, 10'000u}) {
    const uint64_t start = clock.now_us();
    clock.wait_until(start + span_us);
    const uint64_t end = clock.now_us();
    EXPECT_GE(end, start + span_us);
    std::printf("wait of %llu us: %llu us late\n", static_cast<unsigned long long>(span_us),
                static_cast<unsigned long long>(end - start - span_us));
  }
  const uint64_t past = clock.now_us();
  clock.wait_until(past - 1);  // a deadline gone by returns at once
  EXPECT_LT(clock.now_us() - past, kLongUs);
}

TEST(HostClock, AWakeEndsTheWaitUnderWayOrElseTheNextOneOnce) {
  host::HostClock clock;
  std::thread waker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    clock.wake();
  });
  uint64_t start = clock.now_us();
  clock.wait_until(pc::kNever);
  EXPECT_LT(clock.now_us() - start, kLongUs);
  waker.join();

  clock.wake();
  clock.wake();  // two before a wait are one
  start = clock.now_us();
  clock.wait_until(start + kLongUs);
  EXPECT_LT(clock.now_us() - start, kLongUs / 2);
  start = clock.now_us();
  clock.wait_until(start + 20'000);
  EXPECT_GE(clock.now_us(), start + 20'000) << "the wake was taken twice";
}

// A window's part in the wait, scripted: its descriptor is a pipe.
struct ScriptedParticipant final : host::WaitParticipant {
  int pipe_fds[2] = {-1, -1};
  uint64_t block_until = 0;  // what before_wait answers; 0: the deadline as given
  int befores = 0;
  std::vector<bool> afters;
  ScriptedParticipant() { EXPECT_EQ(pipe(pipe_fds), 0); }
  ~ScriptedParticipant() override {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
  }
  int wake_fd() const override { return pipe_fds[0]; }
  uint64_t before_wait(uint64_t, uint64_t deadline_us) override {
    ++befores;
    return block_until ? block_until : deadline_us;
  }
  void after_wait(bool fd_ready) override { afters.push_back(fd_ready); }
};

TEST(HostClock, TheParticipantsDescriptorEndsTheWaitAndItsAnswerSetsHowLong) {
  host::HostClock clock;
  ScriptedParticipant window;
  clock.set_participant(&window);

  std::thread input([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(write(window.pipe_fds[1], "x", 1), 1);
  });
  uint64_t start = clock.now_us();
  clock.wait_until(pc::kNever);
  EXPECT_LT(clock.now_us() - start, kLongUs);
  input.join();
  EXPECT_EQ(window.afters, std::vector<bool>{true});
  char byte = 0;
  EXPECT_EQ(read(window.pipe_fds[0], &byte, 1), 1);

  // An earlier time shortens the wait; one not after now means no wait at all.
  start = clock.now_us();
  window.block_until = start + 20'000;
  clock.wait_until(start + kLongUs);
  EXPECT_GE(clock.now_us(), start + 20'000);
  EXPECT_LT(clock.now_us() - start, kLongUs / 2);
  EXPECT_EQ(window.afters, (std::vector<bool>{true, false}));
  window.block_until = 1;
  clock.wait_until(pc::kNever);
  EXPECT_EQ(window.befores, 3);
  EXPECT_EQ(window.afters.size(), 2u);  // it did not block

  clock.set_participant(nullptr);
  start = clock.now_us();
  clock.wait_until(start + 1'000);
  EXPECT_EQ(window.befores, 3);
}

// Work before each wait, after the participant's: it sees the time that one gave and may
// shorten the wait further.
TEST(HostClock, AHookRunsBeforeEveryWaitAfterTheParticipantAndMayShortenIt) {
  struct Hook final : host::WaitHook {
    std::vector<uint64_t> seen;
    uint64_t block_until = 0;
    uint64_t before_wait(uint64_t, uint64_t until_us) override {
      seen.push_back(until_us);
      return block_until ? std::min(block_until, until_us) : until_us;
    }
  };
  host::HostClock clock;
  ScriptedParticipant window;
  Hook hook;
  clock.set_participant(&window);
  clock.add_hook(&hook);

  uint64_t start = clock.now_us();
  window.block_until = start + 40'000;
  hook.block_until = start + 10'000;
  clock.wait_until(start + kLongUs);
  EXPECT_GE(clock.now_us(), start + 10'000);
  EXPECT_LT(clock.now_us() - start, 40'000u);
  EXPECT_EQ(hook.seen, std::vector<uint64_t>{start + 40'000});

  clock.remove_hook(&hook);
  clock.doze_until(clock.now_us() + 1'000);
  EXPECT_EQ(hook.seen.size(), 1u);
  clock.set_participant(nullptr);
}

// A serial line's descriptor, played by a pipe.
TEST(HostClock, AWatchedLineEndsAWaitButNotADozeAndItsInputIsToldToTheLine) {
  host::HostClock clock;
  int line[2];
  ASSERT_EQ(pipe(line), 0);
  clock.watch_line(line[0]);
  EXPECT_EQ(clock.take_line_events(line[0]), POLLIN) << "what came before the first wait is worth a look";
  EXPECT_EQ(clock.take_line_events(line[0]), 0);

  std::thread radio([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(write(line[1], "x", 1), 1);
  });
  uint64_t start = clock.now_us();
  clock.wait_until(start + kLongUs);
  EXPECT_LT(clock.now_us() - start, kLongUs / 2);
  radio.join();
  EXPECT_EQ(clock.take_line_events(line[0]), POLLIN);

  // Unread input does not end a doze; the line is told to look afterwards. A wake still ends it.
  start = clock.now_us();
  clock.doze_until(start + 30'000);
  EXPECT_GE(clock.now_us(), start + 30'000);
  EXPECT_EQ(clock.take_line_events(line[0]), POLLIN);
  clock.wake();
  start = clock.now_us();
  clock.doze_until(start + kLongUs);
  EXPECT_LT(clock.now_us() - start, kLongUs / 2);

  // Once read, a wait that runs out tells the line nothing.
  char byte = 0;
  EXPECT_EQ(read(line[0], &byte, 1), 1);
  clock.take_line_events(line[0]);
  clock.wait_until(clock.now_us() + 1'000);
  EXPECT_EQ(clock.take_line_events(line[0]), 0);

  // No longer watched: its input ends no wait, and the line looks every time.
  clock.unwatch_line(line[0]);
  EXPECT_EQ(write(line[1], "y", 1), 1);
  start = clock.now_us();
  clock.wait_until(start + 20'000);
  EXPECT_GE(clock.now_us(), start + 20'000);
  EXPECT_EQ(clock.take_line_events(line[0]), POLLIN);
  close(line[0]);
  close(line[1]);
}

// A socket or terminal of the host's, played by a pipe: its call runs in the wait that saw it,
// a doze included, and what the call leaves unread ends the next wait as well.
TEST(HostClock, AWatchedDescriptorsCallRunsInTheWaitThatSawItAndInALook) {
  host::HostClock clock;
  int door[2];
  ASSERT_EQ(pipe(door), 0);
  std::vector<short> seen;
  ASSERT_TRUE(clock.watch(door[0], POLLIN, [&](short revents) { seen.push_back(revents); }));

  for (const bool doze : {false, true}) {
    std::thread client([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      EXPECT_EQ(write(door[1], "f", 1), 1);
    });
    const uint64_t start = clock.now_us();
    doze ? clock.doze_until(start + kLongUs) : clock.wait_until(start + kLongUs);
    EXPECT_LT(clock.now_us() - start, kLongUs / 2) << (doze ? "doze" : "wait");
    client.join();
    char byte = 0;
    EXPECT_EQ(read(door[0], &byte, 1), 1);
  }
  EXPECT_EQ(seen, (std::vector<short>{POLLIN, POLLIN}));

  // A look runs the call without waiting, but not again before kLookUs has passed.
  seen.clear();
  EXPECT_EQ(write(door[1], "m", 1), 1);
  std::this_thread::sleep_for(std::chrono::microseconds(host::HostClock::kLookUs));
  clock.look();
  clock.look();
  EXPECT_EQ(seen, std::vector<short>{POLLIN});

  // Watched for nothing: its input, or its writer gone, ends no wait; watched again, it does.
  clock.watch_for(door[0], 0);
  close(door[1]);
  seen.clear();
  uint64_t start = clock.now_us();
  clock.wait_until(start + 20'000);
  EXPECT_GE(clock.now_us(), start + 20'000);
  EXPECT_TRUE(seen.empty());
  clock.watch_for(door[0], POLLIN);
  start = clock.now_us();
  clock.wait_until(start + kLongUs);
  EXPECT_LT(clock.now_us() - start, kLongUs / 2);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0] & POLLIN) << "the byte left";
  EXPECT_TRUE(seen[0] & POLLHUP);

  // Unwatched: nothing calls it any more.
  clock.unwatch(door[0]);
  seen.clear();
  start = clock.now_us();
  clock.wait_until(start + 20'000);
  EXPECT_GE(clock.now_us(), start + 20'000);
  EXPECT_TRUE(seen.empty());
  close(door[0]);

  // A regular file cannot be waited on: its reader is told so, and reads it by itself.
  char path[] = "/tmp/host_clock_test_XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  EXPECT_FALSE(clock.watch(file, POLLIN, [](short) {}));
  EXPECT_EQ(errno, EPERM);
  close(file);
  unlink(path);
}

}  // namespace
