#include "host/serial/endpoint_loop.h"

#include <sys/stat.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "host/host_clock.h"
#include "sim_process.h"

namespace {

// Answers every byte with the byte plus one, at once; always there.
class EchoPeer final : public host::EndpointPeer {
 public:
  void on_byte(uint8_t byte, uint64_t now_us) override { due_.push_back({static_cast<uint8_t>(byte + 1), now_us}); }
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

 private:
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

}  // namespace
