// Figures for the radio link: bytes per second through the UART model, its interrupt and the
// receive ring at 115200 baud, and the processor time the console spends while it waits for
// a radio that does not answer. Prints figures; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <optional>

#include "host/host_clock.h"
#include "link/cat_exchange.h"
#include "link/serial_driver.h"
#include "pc/machine.h"
#include "pc/serial_line.h"
#include "pc/virtual_clock.h"
#include "support/script_line.h"

namespace {

// A far end that sends a byte every character time, from `start_us` until `count` are out.
class StreamLine final : public pc::SerialLine {
 public:
  StreamLine(const pc::Clock& clock, uint64_t count) : clock_(clock), count_(count) {}

  void open(const pc::LineSettings& s, bool, bool) override {
    open_ = true;
    settings_ = s;
  }
  void close() override { open_ = false; }
  bool is_open() const override { return open_; }
  void configure(const pc::LineSettings& s) override { settings_ = s; }
  void set_modem_lines(bool, bool) override {}
  void transmit(uint8_t) override {}

  void start() {
    start_us_ = clock_.now_us();
    started_ = true;
  }
  void poll() override {
    if (!started_) return;
    const uint64_t char_us = settings_.char_time_us();
    while (pushed_ < count_ && start_us_ + (pushed_ + 1) * char_us <= clock_.now_us()) {
      arrived_.push_back(static_cast<uint8_t>(pushed_ * 7));
      ++pushed_;
    }
  }
  uint64_t next_event_us() const override {
    if (!started_ || pushed_ >= count_) return pc::kNever;
    return start_us_ + (pushed_ + 1) * settings_.char_time_us();
  }
  std::optional<uint8_t> receive() override {
    if (arrived_.empty()) return std::nullopt;
    const uint8_t b = arrived_.front();
    arrived_.pop_front();
    return b;
  }
  uint64_t pushed() const { return pushed_; }

 private:
  const pc::Clock& clock_;
  uint64_t count_;
  bool open_ = false, started_ = false;
  pc::LineSettings settings_;
  uint64_t start_us_ = 0, pushed_ = 0;
  std::deque<uint8_t> arrived_;
};

// The console's link over a line behind COM1.
struct Link {
  Link(pc::Clock& clock, pc::SerialLine& line) : machine{clock} { machine.install_uart(0, 0x3F8, line); }
  pc::Machine machine;
  mp::link::SerialDriver driver{machine};
  mp::link::Notices notices;
  mp::link::CatExchange cat{machine, driver, notices};
};

struct Meter {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  std::clock_t cpu = std::clock();
  double wall_s() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
  }
  double cpu_s() const { return static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC; }
};

// Streams `count` bytes at 115200 8N1 and reads them through the CAT exchange.
void Throughput(pc::Clock& clock, uint64_t count, const char* title) {
  StreamLine line{clock, count};
  Link link{clock, line};
  link.driver.SerialInit();
  link.driver.SerialOpen(0, 11, 4, 3, 0);

  const uint64_t t0 = clock.now_us();
  const Meter meter;
  line.start();
  // The driver's own reads, as the exchange makes them, without its reply checks: a stream that
  // never pauses is no reply, and the checks would take it for one that runs on.
  uint64_t read = 0, mismatched = 0;
  const uint64_t give_up = clock.now_us() + (count + 100) * 100;  // ample at 87 us a byte
  while (read < count && clock.now_us() < give_up) {
    if (!link.driver.SerialDataReady()) {
      link.machine.halt_until(give_up);
      continue;
    }
    mismatched += link.driver.SerialReadByte() != static_cast<uint8_t>(read * 7);
    ++read;
  }
  const double wall = meter.wall_s(), cpu = meter.cpu_s();
  const double line_s = static_cast<double>(clock.now_us() - t0) / 1e6;
  std::printf("%s\n", title);
  std::printf("  pushed %llu, read %llu, lost %llu, out of order %llu\n",
              static_cast<unsigned long long>(line.pushed()), static_cast<unsigned long long>(read),
              static_cast<unsigned long long>(line.pushed() - read),
              static_cast<unsigned long long>(mismatched));
  std::printf("  line time %.3f s: %.0f bytes/s on the line\n", line_s, static_cast<double>(read) / line_s);
  std::printf("  host wall %.3f s, cpu %.3f s (%.1f %% of one core): %.0f bytes/s, %.3f us of cpu per byte\n",
              wall, cpu, 100.0 * cpu / wall, static_cast<double>(read) / wall,
              cpu * 1e6 / static_cast<double>(read));
  link.driver.SerialClose();
}

void SilentRadio(host::HostClock& clock, double seconds) {
  ScriptLine line{clock};  // no answer set: the radio stays silent
  Link link{clock, line};
  link.driver.SerialInit();
  link.driver.SerialOpen(0, 6, 4, 3, 1);

  const Meter meter;
  int calls = 0;
  while (meter.wall_s() < seconds) {
    link.cat.SendCatCommand({0x00, 0x00, 0x00, 0x03, 0x10});
    link.cat.ReceiveCatReply(255);
    ++calls;
  }
  const double wall = meter.wall_s(), cpu = meter.cpu_s();
  std::printf("Waiting for a radio that never answers (4800 8N2, %d x status update + 255-byte reply)\n",
              calls);
  std::printf("  wall %.3f s, cpu %.4f s: %.3f %% of one core\n", wall, cpu, 100.0 * cpu / wall);
  link.driver.SerialClose();
}

}  // namespace

int main() {
  pc::VirtualClock virtual_clock;
  Throughput(virtual_clock, 2'000'000,
             "115200 8N1, virtual clock (host speed of UART model + interrupt + ring)");
  host::HostClock host_clock;
  Throughput(host_clock, 23'000, "115200 8N1, real time (2 s of continuous input)");
  SilentRadio(host_clock, 2.0);
  return 0;
}
