// The virtual PC runs ahead of the world's clock over the transmitter's moments: a command
// leaves in one write, the reply is looked for once, and what the world does meanwhile (a byte
// arriving early, a key) is still seen for what it is.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <vector>

#include "link/cat_exchange.h"
#include "link/serial_driver.h"
#include "pc/com_ports.h"
#include "pc/machine.h"
#include "screen/keyboard.h"
#include "support/recording_console.h"
#include "support/scripted_keys.h"

namespace {

using Bytes = std::vector<uint8_t>;
using mp::link::ByteString;
constexpr uint64_t kCharUs = 2292;  // 11 bits at 4800 baud

// The world's time, moved only by the waits the program meets it in (counted), and not one
// the program may stand in for: so the machine runs ahead of it.
class WorldClock final : public pc::Clock {
 public:
  uint64_t now_us() const override { return now_us_; }
  void wait_until(uint64_t deadline_us) override {
    ++waits;
    if (deadline_us == pc::kNever) throw std::logic_error("waiting for ever");
    if (deadline_us > now_us_) now_us_ = deadline_us;
  }
  int waits = 0;

 private:
  uint64_t now_us_ = 1'000'000;
};

// A host line that holds what the UART sends until it is flushed, and a far end that hears each
// write as a wire delivers it: a whole command one character time a byte after the write, then
// the reply, one character time a byte.
class HeldLine final : public pc::SerialLine {
 public:
  explicit HeldLine(const pc::Clock& world) : world_(world) {}
  void open(const pc::LineSettings&, bool, bool) override { open_ = true; }
  void close() override { open_ = false; }
  bool is_open() const override { return open_; }
  void configure(const pc::LineSettings&) override {}
  void set_modem_lines(bool, bool) override {}
  void transmit(uint8_t byte) override { held_.push_back(byte); }
  void flush() override {
    if (held_.empty()) return;
    writes.push_back(held_);
    uint64_t heard = world_.now_us() + held_.size() * kCharUs;
    if (held_.size() == 5) {
      for (uint8_t b : answer) arrive_at(heard += kCharUs, b);
    }
    held_.clear();
  }
  std::optional<uint8_t> receive() override {
    if (incoming_.empty()) return std::nullopt;
    const uint8_t b = incoming_.front();
    incoming_.erase(incoming_.begin());
    return b;
  }
  void poll() override {
    while (!due_.empty() && due_.begin()->first <= world_.now_us()) {
      incoming_.push_back(due_.begin()->second);
      due_.erase(due_.begin());
    }
  }
  uint64_t next_event_us() const override { return due_.empty() ? pc::kNever : due_.begin()->first; }
  void arrive_at(uint64_t at_us, uint8_t byte) { due_.emplace(at_us, byte); }

  Bytes answer;               // to every whole command
  std::vector<Bytes> writes;  // as the host line got them

 private:
  const pc::Clock& world_;
  bool open_ = false;
  Bytes held_, incoming_;
  std::multimap<uint64_t, uint8_t> due_;
};

struct RunAheadTest : ::testing::Test {
  WorldClock world;
  HeldLine line{world};
  pc::Machine machine{world};
  mp::link::Notices notices;
  mp::link::SerialDriver driver{machine};
  mp::link::CatExchange cat{machine, driver, notices};

  RunAheadTest() {
    machine.install_uart(0, pc::kComBaseAddresses[0], line);
    driver.SerialInit();
    driver.SerialOpen(0, 6, 4, 3, 1);  // 4800 baud, 8N2
    line.answer = {7, 7, 7, 7, 0xF7};
  }

  ByteString Exchange() {
    cat.SendCatCommand(ByteString{0x01, 0x00, 0x00, 0x00, 0xF7});
    return cat.ReceiveCatReply(5);
  }
};

TEST_F(RunAheadTest, ACommandLeavesInOneWriteAndItsRepeatedReplyIsTakenAfterOneWait) {
  ASSERT_EQ(Exchange().length(), 5);  // the first reply waits for its confirmation as well
  line.writes.clear();
  const int waits = world.waits;
  const uint64_t start = world.now_us();
  EXPECT_EQ(Exchange().length(), 5);
  ASSERT_EQ(line.writes.size(), 1u);
  EXPECT_EQ(line.writes[0], (Bytes{0x01, 0x00, 0x00, 0x00, 0xF7}));
  EXPECT_EQ(world.waits - waits, 1) << "one wait for the world an exchange";
  // The wire's time, not less: the command's five characters, the reply's five, the margin.
  EXPECT_EQ(world.now_us() - start, 10 * kCharUs + mp::link::CatExchange::kPredictMarginUs);
  EXPECT_EQ(machine.clock().ahead_us(), 0u);
  EXPECT_TRUE(cat.InStep());
}

TEST_F(RunAheadTest, AByteArrivingBeforeTheCommandsLastByteCouldHaveLeftIsEarly) {
  struct Case {
    const char* name;
    uint64_t stray_after_us;  // after the command's write; 0: none
    int length;
  };
  // The last byte has left five character times after the write.
  for (const Case& c : {Case{"none", 0, 5}, Case{"while the second byte leaves", 2 * kCharUs, 0},
                        Case{"just before the last has left", 5 * kCharUs - 1, 0}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Exchange().length(), 5);
    if (c.stray_after_us != 0) line.arrive_at(world.now_us() + c.stray_after_us, 0x99);
    EXPECT_EQ(Exchange().length(), c.length);
    EXPECT_EQ(notices.current(), c.length == 5 ? "" : "garbled reply from radio");
    // Back in step for the next case.
    for (int i = 0; i < 8 && !cat.InStep(); ++i) Exchange();
    notices.clear();
  }
}

TEST_F(RunAheadTest, AKeyTypedWhileACommandGoesOutIsTakenAtTheNextKeyCheck) {
  RecordingConsole console;
  screen::Keyboard keyboard(machine, console);
  ScriptedKeys keys(world, keyboard);
  machine.add_source(keys);
  ASSERT_EQ(Exchange().length(), 5);
  keys.press_at(world.now_us() + 2 * kCharUs, 'q');
  EXPECT_FALSE(keyboard.key_pressed());
  EXPECT_EQ(Exchange().length(), 5);
  ASSERT_TRUE(keyboard.key_pressed());
  EXPECT_EQ(keyboard.read_key(), 'q');
  machine.remove_source(keys);
}

}  // namespace
