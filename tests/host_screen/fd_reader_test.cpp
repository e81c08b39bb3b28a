#include "host/terminal/fd_reader.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A pipe whose writer has gone reports a hang-up on every wait, at once. A reader asked to go
// on watching it must not spin on it.
TEST(FdReader, TroubleOnTheDescriptorIsLookedAtAgainOnlyAfterAPause) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[1]);
  std::atomic<int> calls{0};
  std::atomic<short> seen{0};
  host::FdReader reader;
  ASSERT_TRUE(reader.start({ends[0], -1}, [&](short revents) {
    ++calls;
    seen = revents;
    return host::FdReader::Wait{ends[0], -1};
  }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  reader.stop();
  EXPECT_TRUE(seen & POLLHUP);
  EXPECT_GE(calls, 1);
  EXPECT_LE(calls, 10) << "the reader spun on a hang-up";
  ::close(ends[0]);
}

}  // namespace
