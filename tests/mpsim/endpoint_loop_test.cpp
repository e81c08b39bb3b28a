#include "host/serial/endpoint_loop.h"

#include <sys/stat.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "host/host_clock.h"
#include "sim_process.h"

namespace {

// Answers every byte with the byte plus one, as soon as it is heard; always there.
class EchoPeer final : public host::EndpointPeer {
 public:
  explicit EchoPeer(uint64_t char_us = 0) : char_us_(char_us) {}
  void on_byte(uint8_t byte, uint64_t heard_us) override {
    due_.push_back({static_cast<uint8_t>(byte + 1), heard_us});
    std::lock_guard lock(mutex);
    heard.push_back(heard_us);
  }
  uint64_t char_time_us() const override { return char_us_; }
  std::optional<uint8_t> take_output(uint64_t now_us) override {
    if (due_.empty() || due_.front().second > now_us) return std::nullopt;
    const uint8_t byte = due_.front().first;
    due_.pop_front();
    return byte;
  }
  uint64_t next_output_us() const override { return due_.empty() ? pc::kNever : due_.front().second; }
  bool present(uint64_t) const override { return true; }
  uint64_t next_presence_change_us(uint64_t) const override { return pc::kNever; }
  void clear_line() override { ++cleared; }

  std::atomic<int> cleared{0};
  std::mutex mutex;
  std::vector<uint64_t> heard;

 private:
  uint64_t char_us_;
  std::deque<std::pair<uint8_t, uint64_t>> due_;
};

// The loop runs in this process: a client talks to the peer through the pseudo-terminal, and
// stop() from another thread ends a loop that waits with nothing due.
TEST(EndpointLoop, ServesAPeerUntilStoppedFromAnotherThread) {
  ScratchDir dir;
  const std::string link = dir.path + "/radio";
  host::HostClock clock;
  EchoPeer peer;
  std::mutex mutex;
  std::vector<std::string> paths, notes;
  const auto noted = [&](const std::string& text) {
    std::lock_guard lock(mutex);
    return std::find(notes.begin(), notes.end(), text) != notes.end();
  };
  host::EndpointLoop loop(host::PtyEndpoint::pseudo_terminal(link), peer, clock,
                          {[&](const std::string& path) {
                             std::lock_guard lock(mutex);
                             paths.push_back(path);
                           },
                           [&](const std::string& text) {
                             std::lock_guard lock(mutex);
                             notes.push_back(text);
                           }});
  std::thread runner([&] { loop.run(); });
  {
    Client client(link);
    ASSERT_TRUE(client.ok());
    EXPECT_EQ(client.exchange({0x10, 0xFF}, 2), (Bytes{0x11, 0x00}));
  }
  EXPECT_TRUE(eventually([&] { return noted("client closed the device"); }));
  EXPECT_EQ(peer.cleared, 1);

  loop.stop();
  runner.join();
  EXPECT_TRUE(noted("stopped"));
  struct stat st {};
  EXPECT_NE(lstat(link.c_str(), &st), 0) << "the link outlived the loop";
  std::lock_guard lock(mutex);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].rfind("/dev/pts/", 0), 0u);
}

// A pseudo-terminal hands over a whole write at once; the loop hears it as a wire would
// deliver it, one character time a byte, so a command is whole only at its last character.
TEST(EndpointLoop, APseudoTerminalsWriteIsHeardOneCharacterTimeAByte) {
  ScratchDir dir;
  const std::string link = dir.path + "/radio";
  host::HostClock clock;
  constexpr uint64_t kCharUs = 2292;
  EchoPeer peer(kCharUs);
  host::EndpointLoop loop(host::PtyEndpoint::pseudo_terminal(link), peer, clock,
                          {[](const std::string&) {}, [](const std::string&) {}});
  std::thread runner([&] { loop.run(); });
  {
    Client client(link);
    ASSERT_TRUE(client.ok());
    const uint64_t written_us = clock.now_us();
    EXPECT_EQ(client.exchange({1, 2, 3, 4, 5}, 5), (Bytes{2, 3, 4, 5, 6}));
    EXPECT_GE(clock.now_us(), written_us + 5 * kCharUs) << "answered before the last byte could be heard";
    std::lock_guard lock(peer.mutex);
    ASSERT_EQ(peer.heard.size(), 5u);
    EXPECT_GE(peer.heard[0], written_us + kCharUs);
    for (size_t i = 1; i < peer.heard.size(); ++i) EXPECT_EQ(peer.heard[i] - peer.heard[i - 1], kCharUs) << i;
  }
  loop.stop();
  runner.join();
}

}  // namespace
