#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"

using Bytes = std::vector<uint8_t>;
using SteadyClock = std::chrono::steady_clock;

// Every wait in these tests ends at a deadline far beyond what the work needs: they assert
// what happens, never how fast.
inline constexpr auto kDeadline = std::chrono::seconds(10);

inline std::string mpsim_path() {
  const char* dir = std::getenv("MP_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/src/apps/mpsim";
}

// A scratch directory for links, logs and state files, removed afterwards.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    char name[] = "/tmp/mpsim-test-XXXXXX";
    path = mkdtemp(name);
  }
  ~ScratchDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

inline std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls a condition until it holds or the deadline passes.
template <class F>
bool eventually(F condition) {
  const auto end = SteadyClock::now() + kDeadline;
  while (SteadyClock::now() < end) {
    if (condition()) return true;
    usleep(20'000);
  }
  return condition();
}

// The exit code of a child once it has ended; one that does not end by the deadline is killed.
inline std::optional<int> wait_child_exit(pid_t pid) {
  const std::optional<int> code = support::wait_child(pid, kDeadline);
  if (code) return code;
  kill(pid, SIGKILL);
  support::wait_child(pid, kDeadline);
  return std::nullopt;
}

using support::kNobody;

// mpsim as a child process: its standard output is read line by line, its log goes to a file.
// Unprivileged, it runs as nobody where the test runs as root.
class SimProcess {
 public:
  SimProcess(std::vector<std::string> args, const std::string& log_path, bool unprivileged = false) {
    args.insert(args.begin(), {mpsim_path(), "--log", log_path});
    if (unprivileged && geteuid() == 0) {
      const std::string id = std::to_string(kNobody);
      args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"});
    }
    int out[2];
    if (pipe(out) != 0) return;
    support::Launch launch;
    launch.argv = std::move(args);
    launch.out = out[1];
    launch.err = STDERR_FILENO;
    pid_ = support::start_child(launch);
    close(out[1]);
    out_ = out[0];
  }
  ~SimProcess() {
    if (pid_ > 0) stop();
    if (out_ >= 0) close(out_);
  }

  // The next line of standard output, or empty at the deadline.
  std::string next_line() {
    const auto end = SteadyClock::now() + kDeadline;
    for (;;) {
      const auto nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now()).count();
      pollfd p{out_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return {};
      char chunk[256];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return {};
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // SIGTERM, then the exit status; a child that does not end by the deadline is killed.
  std::optional<int> stop() {
    if (pid_ <= 0) return std::nullopt;
    kill(pid_, SIGTERM);
    return wait_exit();
  }
  std::optional<int> wait_exit() {
    const std::optional<int> code = wait_child_exit(pid_);
    pid_ = -1;
    return code;
  }
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
};

// A client of the simulated radio: the device opened raw, as CAT software opens it.
class Client {
 public:
  explicit Client(const std::string& path) {
    fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return;
    termios t{};
    tcgetattr(fd_, &t);
    cfmakeraw(&t);
    tcsetattr(fd_, TCSANOW, &t);
  }
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

  void send(const Bytes& bytes) { ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  // Up to n bytes, stopping at the deadline; an error or hangup ends the read early.
  Bytes receive(size_t n) {
    Bytes out;
    const auto end = SteadyClock::now() + kDeadline;
    while (out.size() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now()).count();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
      uint8_t chunk[64];
      const ssize_t got = read(fd_, chunk, std::min(sizeof chunk, n - out.size()));
      if (got <= 0) {
        hung_up_ = true;
        break;
      }
      out.insert(out.end(), chunk, chunk + got);
    }
    return out;
  }
  Bytes exchange(const Bytes& command, size_t n) {
    send(command);
    return receive(n);
  }
  bool hung_up() const { return hung_up_; }

 private:
  int fd_ = -1;
  bool hung_up_ = false;
};
