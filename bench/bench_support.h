#pragma once
// What the benchmarks share: time, files, child processes, lines from a descriptor, figures.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"

inline double NowUs() {
  using namespace std::chrono;
  return static_cast<double>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

inline void Sleep(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Children, ended in reverse order at the end (SIGTERM, then SIGKILL after 3 s), by pid.
class Children {
 public:
  ~Children() {
    for (auto it = pids_.rbegin(); it != pids_.rend(); ++it) End(*it);
  }
  using Launch = support::Launch;
  pid_t Start(const Launch& launch) {
    const pid_t pid = support::start_child(launch);
    Adopt(pid);
    return pid;
  }
  // One started elsewhere, ended here with the others.
  void Adopt(pid_t pid) {
    if (pid > 0) pids_.push_back(pid);
  }
  // The exit status once it has ended within the limit; its resource use in `usage`.
  std::optional<int> Wait(pid_t pid, double limit_s, rusage* usage = nullptr) {
    const std::optional<int> code = support::wait_child(pid, Ms(limit_s), usage);
    if (code) std::erase(pids_, pid);
    return code;
  }
  // SIGTERM, then SIGKILL after 3 s; the exit status when it came.
  std::optional<int> End(pid_t pid) {
    const std::optional<int> code = support::end_child(pid, Ms(3));
    if (code) std::erase(pids_, pid);
    return code;
  }

 private:
  static std::chrono::milliseconds Ms(double seconds) {
    return std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
  }
  std::vector<pid_t> pids_;
};

// Processor time of every thread of a process, in ns (schedstat: ns on the processor).
inline double CpuNs(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::istringstream in(ReadFile(dir + "/" + e->d_name + "/schedstat"));
      double ns = 0;
      if (in >> ns) total += ns;
    }
    closedir(d);
  }
  return total;
}

// Times each thread of a process went to sleep, the main flow's apart: every wake-up costs the
// processor its round trip through the scheduler.
struct Sleeps {
  double main = 0, others = 0;
};

inline Sleeps SleepCount(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  Sleeps sleeps;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::istringstream in(ReadFile(dir + "/" + e->d_name + "/status"));
      for (std::string line; std::getline(in, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) != 0) continue;
        const double n = std::atof(line.c_str() + std::strlen("voluntary_ctxt_switches:"));
        (std::atoi(e->d_name) == pid ? sleeps.main : sleeps.others) += n;
      }
    }
    closedir(d);
  }
  return sleeps;
}

inline double StatusKb(pid_t pid, const std::string& key) {
  std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1);
  }
  return 0;
}

inline double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
  return v[i];
}

inline std::string Fixed(double v, int decimals, const char* unit = "") {
  if (std::isnan(v)) return "n/a";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f%s", decimals, v, unit);
  return text;
}

// A fresh folder for a run's work files, /tmp/NAME-XXXXXX; empty when none can be made.
inline std::string MakeWorkDir(const std::string& name) {
  std::string path = "/tmp/" + name + "-XXXXXX";
  return mkdtemp(path.data()) ? path : std::string();
}

inline std::string LoadAverage() {
  std::istringstream in(ReadFile("/proc/loadavg"));
  std::string a, b, c;
  in >> a >> b >> c;
  return a + " " + b + " " + c;
}

// Xvfb on a free display, its log in work/xvfb.log; the display number, once it tells it, or a
// line on stderr in `who`'s name.
inline std::optional<std::string> StartXvfb(Children& children, const std::string& work, const char* who) {
  const int log = open((work + "/xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const support::Xvfb xvfb = support::start_xvfb(log, std::chrono::seconds(10));
  if (log >= 0) close(log);
  children.Adopt(xvfb.pid);
  if (xvfb.number.empty()) {
    std::fprintf(stderr, "%s: Xvfb did not start (%s/xvfb.log)\n", who, work.c_str());
    return std::nullopt;
  }
  return xvfb.number;
}

// mpsim on a pseudo-terminal of its own, at the reply latency, logging to `log_path`. It prints the
// terminal's path at once and then writes its log's first line, so the moment the path is seen
// places the log's times on ours.
struct Mpsim {
  pid_t pid;
  std::string pty;
  double seen_us;
};

inline std::optional<Mpsim> StartMpsim(Children& children, const std::string& bin,
                                       const std::string& latency_ms, const std::string& log_path) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  const pid_t pid =
      children.Start({{bin, "--latency-ms", latency_ms, "--log", log_path}, {}, -1, out[1], -1, -1});
  close(out[1]);
  // Spinning: the line is seen within microseconds of its writing, which places mpsim's clock on ours.
  const std::optional<std::string> pty = support::read_line(out[0], std::chrono::seconds(10), std::chrono::milliseconds(0));
  const double seen_us = NowUs();
  close(out[0]);
  if (!pty || pty->empty() || pid <= 0) return std::nullopt;
  return Mpsim{pid, *pty, seen_us};
}

// One line of mpsim's log: "seconds rx|tx|-- bytes | meaning".
struct LogLine {
  double us = 0;
  std::string kind;
  std::vector<int> bytes;
  std::string meaning;
};

inline std::vector<LogLine> ReadLog(const std::string& path) {
  std::vector<LogLine> lines;
  std::istringstream in(ReadFile(path));
  for (std::string text; std::getline(in, text);) {
    std::istringstream s(text);
    LogLine l;
    double seconds = 0;
    if (!(s >> seconds >> l.kind)) continue;
    l.us = seconds * 1e6;
    for (std::string token; s >> token && token != "|";)
      l.bytes.push_back(static_cast<int>(std::strtol(token.c_str(), nullptr, 16)));
    std::getline(s, l.meaning);
    lines.push_back(std::move(l));
  }
  return lines;
}

inline bool Is(const LogLine& l, const char* kind, std::vector<int> bytes) {
  return l.kind == kind && l.bytes == bytes;
}

// What the benchmarks take: the programs to measure, the length of each window, whether to
// keep the work files.
struct CommonOptions {
  std::string console_bin, mpsim_bin;
  double seconds = 10;
  bool keep = false;
  // True when the option is one of these.
  bool take(const std::string& option, const std::string& value) {
    if (option == "--seconds") {
      seconds = std::atof(value.c_str());
    } else if (option == "--console") {
      console_bin = value;
    } else if (option == "--mpsim") {
      mpsim_bin = value;
    } else if (option == "--keep") {
      keep = value == "yes";
    } else {
      return false;
    }
    return true;
  }
};
