#pragma once
// Child processes for the tests and the benchmarks: a program started with the descriptors
// given and no others, a function run in a child of its own (as nobody where the test runs
// as root), waited for within a limit, ended with SIGTERM and then SIGKILL.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace support {

// The user that tests run as when they need one without privileges, where they run as root.
inline constexpr uid_t kNobody = 65534;

struct Launch {
  std::vector<std::string> argv{};       // argv[0] is looked up on PATH
  std::vector<std::string> set_env{};    // NAME=value, added
  int in = -1, out = -1, err = -1;       // /dev/null when -1
  int keep = -1;                         // a further descriptor the child keeps (Xvfb's -displayfd)
  std::vector<std::string> unset_env{};  // NAME
};

// The child's pid; -1 when none could be made. An exec that fails ends the child with 127.
inline pid_t start_child(const Launch& launch) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  for (const std::string& e : launch.set_env) putenv(strdup(e.c_str()));
  for (const std::string& e : launch.unset_env) unsetenv(e.c_str());
  const int null = open("/dev/null", O_RDWR);
  dup2(launch.in >= 0 ? launch.in : null, STDIN_FILENO);
  dup2(launch.out >= 0 ? launch.out : null, STDOUT_FILENO);
  dup2(launch.err >= 0 ? launch.err : null, STDERR_FILENO);
  // Nothing else of the parent leaks into the child.
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != launch.keep) close(fd);
  }
  std::vector<char*> args;
  for (const std::string& a : launch.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

// A status from waitpid as an exit code: the program's own, or 128 + the signal that ended it.
inline int exit_code_of(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The exit code once the child has ended within the limit, its resource use in `usage`;
// nothing when it still runs.
inline std::optional<int> wait_child(pid_t pid, std::chrono::milliseconds limit, rusage* usage = nullptr) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    rusage r{};
    const pid_t got = wait4(pid, &status, WNOHANG, &r);
    if (got == pid) {
      if (usage) *usage = r;
      return exit_code_of(status);
    }
    if (got < 0 || std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// SIGTERM, then SIGKILL when it has not ended within `grace`; the exit code once it came.
inline std::optional<int> end_child(pid_t pid, std::chrono::milliseconds grace, rusage* usage = nullptr) {
  kill(pid, SIGTERM);
  std::optional<int> code = wait_child(pid, grace, usage);
  if (!code) {
    kill(pid, SIGKILL);
    code = wait_child(pid, grace, usage);
  }
  return code;
}

// One line from a descriptor (a child's pipe) within the limit, looking every `poll_every`; 0
// spins, so that the line is seen within microseconds of its writing. Nothing at its end or the
// limit.
inline std::optional<std::string> read_line(int fd, std::chrono::milliseconds limit,
                                            std::chrono::milliseconds poll_every = std::chrono::milliseconds(50)) {
  std::string line;
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(poll_every.count())) <= 0) continue;
    char c = 0;
    if (read(fd, &c, 1) != 1) return std::nullopt;
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

// Xvfb on a free display number of its own, reachable through its local socket only, its
// messages to `log` (-1: none): its pid (-1 when it could not start) and the number it took
// (empty when it told none within the limit; it is still to be ended then).
struct Xvfb {
  pid_t pid = -1;
  std::string number;
};
inline Xvfb start_xvfb(int log, std::chrono::milliseconds limit) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  Xvfb xvfb;
  xvfb.pid = start_child(
      {{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
       {}, -1, -1, log, fds[1]});
  close(fds[1]);
  xvfb.number = read_line(fds[0], limit).value_or("");
  close(fds[0]);
  return xvfb;
}

// Runs fn in a forked child, as nobody where the test runs as root (root may open what others
// may not, an exclusive terminal among them); fn's result as the child's exit code, or -1 when
// the child could not drop its privileges or ended otherwise.
inline int run_in_child(const std::function<int()>& fn) {
  static constexpr int kNoDrop = 255;
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      _exit(kNoDrop);
    _exit(fn());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != kNoDrop ? WEXITSTATUS(status) : -1;
}

}  // namespace support
