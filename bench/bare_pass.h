#pragma once
// The least a program can do to poll the radio's pass on this machine: the console's 16 commands
// and replies on the same pseudo-terminal, each command's bytes one character time apart as a
// UART sends them, each reply taken with one wake for its first byte and one for the rest, and
// nothing else (no screen, no checks). What it costs is the floor under the console's figures.
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace bare_pass {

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

// Until the deadline, or until the descriptor has input.
inline void WaitUntil(int set, uint64_t deadline_ns) {
  const uint64_t now = NowNs();
  timespec span{};
  if (deadline_ns > now) {
    const uint64_t ns = deadline_ns - now;
    span = {static_cast<time_t>(ns / 1'000'000'000u), static_cast<long>(ns % 1'000'000'000u)};
  }
  epoll_event event{};
  epoll_pwait2(set, &event, 1, &span, nullptr);
}

// Polls the radio on `path` until `seconds` have passed; 0, or 1 when the line would not open.
inline int Run(const std::string& path, double seconds) {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // the same exact timers as the console's clock
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  termios t{};
  if (fd < 0 || tcgetattr(fd, &t) != 0) return 1;
  cfmakeraw(&t);
  t.c_cflag |= CSTOPB | CLOCAL | CREAD;
  cfsetspeed(&t, B4800);
  tcsetattr(fd, TCSANOW, &t);
  const int set = epoll_create1(0);
  epoll_event in{};
  in.events = EPOLLIN;
  epoll_ctl(set, EPOLL_CTL_ADD, fd, &in);
  const uint64_t char_ns = 11'000'000'000u / 4800, limit_ns = 400'000'000u;
  const std::vector<Exchange> pass = PassTable();
  const uint64_t end = NowNs() + static_cast<uint64_t>(seconds * 1e9);
  uint8_t reply[64];
  while (NowNs() < end) {
    for (const Exchange& e : pass) {
      const uint64_t start = NowNs();
      for (size_t i = 0; i < e.command.size(); ++i) {
        if (i > 0) SleepUntil(start + i * char_ns);
        if (write(fd, &e.command[i], 1) != 1) return 1;
      }
      int got = 0;
      uint64_t give_up = NowNs() + limit_ns;
      bool rest_slept = false;
      while (got < e.reply_length && NowNs() < give_up) {
        const ssize_t n = read(fd, reply + got, static_cast<size_t>(e.reply_length - got));
        if (n > 0) {
          got += static_cast<int>(n);
          give_up = NowNs() + limit_ns;
          if (!rest_slept && got < e.reply_length) {
            // The rest follows back to back: one sleep for all of it.
            rest_slept = true;
            SleepUntil(NowNs() + static_cast<uint64_t>(e.reply_length - got) * char_ns);
          }
          continue;
        }
        WaitUntil(set, give_up);
      }
    }
  }
  close(set);
  close(fd);
  return 0;
}

}  // namespace bare_pass
