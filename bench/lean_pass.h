#pragma once
// The least a program can do to poll the radio's pass on this machine, the floor under the
// console's figures: the console's 16 commands and replies, each command in one write(), one
// timer sleep to the reply's predicted end, one read(); poll() only when the reply is short. No
// screen, no checks.
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace lean_pass {

struct Exchange {
  std::vector<uint8_t> command;
  int reply_length;
};

inline std::vector<Exchange> PassTable() {
  std::vector<Exchange> pass{{{0x00, 0x00, 0x00, 0x03, 0x10}, 32}};
  for (const int code : {0x00, 0x01, 0x80, 0x81, 0x83, 0x84, 0x85, 0x86, 0x87, 0xF1, 0xF5, 0xF6, 0xF3, 0xF4})
    pass.push_back({{static_cast<uint8_t>(code), 0x00, 0x00, 0x00, 0xF7}, 5});
  pass.push_back({{0x00, 0x00, 0x00, 0x01, 0xFA}, 6});
  return pass;
}

inline uint64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(t.tv_nsec);
}

inline void SleepUntil(uint64_t deadline_ns) {
  const timespec at{static_cast<time_t>(deadline_ns / 1'000'000'000u),
                    static_cast<long>(deadline_ns % 1'000'000'000u)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// Polls the radio on `path` until `seconds` have passed; 0, or 1 when the line would not open.
// A reply is predicted to end `lead_chars` plus its own length in character times after the
// command's write: with 5, a command takes its time on the wire first (a serial port, or a
// simulator that models one); with 0, it arrives whole at once.
inline int Run(const std::string& path, double seconds, int lead_chars) {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // the same exact timers as the console's clock
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios t{};
  if (fd < 0 || tcgetattr(fd, &t) != 0) return 1;
  cfmakeraw(&t);
  t.c_cflag |= CSTOPB | CLOCAL | CREAD;
  cfsetspeed(&t, B4800);
  tcsetattr(fd, TCSANOW, &t);
  constexpr uint64_t kCharNs = 11'000'000'000u / 4800, kMarginNs = 300'000, kLimitMs = 400;
  const std::vector<Exchange> pass = PassTable();
  const uint64_t end = NowNs() + static_cast<uint64_t>(seconds * 1e9);
  uint8_t reply[64];
  while (NowNs() < end) {
    for (const Exchange& e : pass) {
      const ssize_t size = static_cast<ssize_t>(e.command.size());
      const uint64_t sent = NowNs();
      if (write(fd, e.command.data(), e.command.size()) != size) return 1;
      SleepUntil(sent + static_cast<uint64_t>(lead_chars + e.reply_length) * kCharNs + kMarginNs);
      int got = 0;
      for (;;) {
        const ssize_t n = read(fd, reply + got, static_cast<size_t>(e.reply_length - got));
        if (n > 0) got += static_cast<int>(n);
        if (got >= e.reply_length) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kLimitMs) <= 0) break;  // a byte's time limit passed: the reply is short
      }
    }
  }
  close(fd);
  return 0;
}

}  // namespace lean_pass
