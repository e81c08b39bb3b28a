// Monitoring figures from one run, side by side with a bare loop and Hamlib's rigctl: mpconsole
// under its own Xvfb against mpsim on a pseudo-terminal (paced, latency 0). Pass times and reply
// bytes come from mpsim's log, the console's presents from its MPCONSOLE_TRACE_PRESENT file,
// processor time and the wake-ups that cost most of it (the times a thread went to sleep) from /proc. Starts
// and ends everything it starts, by pid; prints figures and asserts nothing.
//
//   monitor_bench [--seconds N] [--console PATH] [--mpsim PATH] [--keep yes]
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

#include "bare_pass.h"
#include "bench_support.h"

namespace {

constexpr double kCharUs = 11.0 * 1'000'000.0 / 4800.0;  // one 8N2 character at 4800 baud
constexpr double kMpsimByteUs = 2292.0;                  // mpsim's pace for reply bytes
constexpr int kPassChars = 188;                          // 16 commands (80 bytes), 108 reply bytes
constexpr int kSMeterTop = 305, kSMeterBottom = 315;     // the main S-meter bar's rows
constexpr double kLatencyWindowUs = 100'000;             // a present later than this shows another reply

bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Runs a program to its end (killed past the limit); its standard output.
std::string Capture(Children& children, const std::vector<std::string>& argv,
                    const std::vector<std::string>& env, double limit_s, rusage* usage = nullptr,
                    double* wall_us = nullptr) {
  int p[2];
  if (pipe(p) != 0) return {};
  const double start = NowUs();
  const pid_t pid = children.Start({argv, env, -1, p[1], -1, -1});
  close(p[1]);
  std::string out;
  const double end = start + limit_s * 1e6;
  for (;;) {
    pollfd f{p[0], POLLIN, 0};
    if (poll(&f, 1, 20) > 0) {
      char buf[4096];
      const ssize_t n = read(p[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    if (NowUs() >= end) break;
  }
  close(p[0]);
  if (!children.Wait(pid, std::max(0.0, (end - NowUs()) / 1e6), usage)) children.End(pid);
  if (wall_us) *wall_us = NowUs() - start;
  return out;
}

// Processor time of every thread of a process, in ns (schedstat: ns on the processor).
double CpuNs(pid_t pid) {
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

Sleeps SleepCount(pid_t pid) {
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

// Share of one core over the span, in per cent; the sleeps a second in `rates`.
double CpuPercent(pid_t pid, double seconds, Sleeps* rates = nullptr) {
  const Sleeps sleeps0 = SleepCount(pid);
  const double cpu0 = CpuNs(pid), t0 = NowUs();
  Sleep(seconds);
  const double cpu1 = CpuNs(pid), t1 = NowUs();
  const Sleeps sleeps1 = SleepCount(pid);
  if (rates) {
    rates->main = (sleeps1.main - sleeps0.main) * 1e6 / (t1 - t0);
    rates->others = (sleeps1.others - sleeps0.others) * 1e6 / (t1 - t0);
  }
  return 100.0 * (cpu1 - cpu0) / ((t1 - t0) * 1000.0);
}

double StatusKb(pid_t pid, const std::string& key) {
  std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(key + ":", 0) == 0) return std::atof(line.c_str() + key.size() + 1);
  }
  return 0;
}

// One line of mpsim's log: "seconds rx|tx|-- bytes | meaning".
struct LogLine {
  double us = 0;
  std::string kind;
  std::vector<int> bytes;
  std::string meaning;
};

std::vector<LogLine> ReadLog(const std::string& path) {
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

bool Is(const LogLine& l, const char* kind, std::vector<int> bytes) {
  return l.kind == kind && l.bytes == bytes;
}

struct Present {
  double us;
  int top, bottom;
};

std::vector<Present> ReadPresents(const std::string& path) {
  std::vector<Present> presents;
  std::istringstream in(ReadFile(path));
  Present p{};
  while (in >> p.us >> p.top >> p.bottom) presents.push_back(p);
  return presents;
}

void Row(const char* what, const std::string& console, const std::string& bare, const std::string& rigctl,
         const char* goal) {
  std::printf("  %-40s %-13s %-13s %-13s %s\n", what, console.c_str(), bare.c_str(), rigctl.c_str(), goal);
}

// Pass times in the log's lines [from, to): from one status update to the next, inside the window.
std::vector<double> Passes(const std::vector<LogLine>& log, size_t from, size_t to, double origin_us,
                           double start_us, double end_us) {
  const std::vector<int> kStatusUpdate = {0x00, 0x00, 0x00, 0x03, 0x10};
  std::vector<double> updates, passes;
  for (size_t i = from; i < std::min(to, log.size()); ++i) {
    const double at = origin_us + log[i].us;
    if (Is(log[i], "rx", kStatusUpdate) && at >= start_us && at <= end_us) updates.push_back(log[i].us);
  }
  for (size_t i = 1; i < updates.size(); ++i) passes.push_back(updates[i] - updates[i - 1]);
  return passes;
}

}  // namespace

int main(int argc, char** argv) {
  CommonOptions common{MPCONSOLE_BIN, MPSIM_BIN};
  bool known = true;
  for (int i = 1; i + 1 < argc; i += 2) known = common.take(argv[i], argv[i + 1]) && known;
  const std::string& console_bin = common.console_bin;
  const std::string& mpsim_bin = common.mpsim_bin;
  const double seconds = common.seconds;
  const bool keep = common.keep;  // the work files: mpsim's log, the presents, the console's output
  if (argc % 2 == 0 || !known || seconds <= 0) {
    std::fprintf(stderr, "usage: monitor_bench [--seconds N] [--console PATH] [--mpsim PATH] [--keep yes]\n");
    return 2;
  }
  for (const char* tool : {"Xvfb", "xdotool"}) {
    if (!OnPath(tool)) {
      std::fprintf(stderr, "monitor_bench: %s is not installed (bash scripts/install-deps.sh)\n", tool);
      return 2;
    }
  }
  char dir_template[] = "/tmp/monitor-bench-XXXXXX";
  if (!mkdtemp(dir_template)) return 2;
  const std::string work = dir_template;
  const std::string load_before = LoadAverage();
  std::printf("monitor_bench: %s against mpsim (paced, latency 0), %g s windows; work files in %s\n",
              console_bin.c_str(), seconds, work.c_str());
  std::fflush(stdout);

  Children children;
  const std::optional<std::string> display_number = StartXvfb(children, work);
  if (!display_number) {
    std::fprintf(stderr, "monitor_bench: Xvfb did not start (%s/xvfb.log)\n", work.c_str());
    return 1;
  }
  const std::string display = "DISPLAY=:" + *display_number;

  // mpsim; its log's first line follows the path it prints at once, which places its times on ours.
  const std::string log_path = work + "/mpsim.log";
  const std::optional<Mpsim> mpsim = StartMpsim(children, mpsim_bin, "0", log_path);
  if (!mpsim) {
    std::fprintf(stderr, "monitor_bench: mpsim did not start\n");
    return 1;
  }
  const std::string& pty = mpsim->pty;
  const pid_t sim = mpsim->pid;
  const std::vector<LogLine> first = ReadLog(log_path);
  const double sim_origin_us = mpsim->seen_us - (first.empty() ? 0 : first.front().us);

  // The console, its port question answered through standard input.
  int keys[2];
  if (pipe(keys) != 0) return 2;
  const std::string console_out = work + "/console.out", trace_path = work + "/presents.txt";
  const int out_fd = open(console_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = open((work + "/console.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t console = children.Start({{console_bin},
                                        {display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                                         "MPCONSOLE_COM1=" + pty, "MPCONSOLE_TRACE_PRESENT=" + trace_path},
                                        keys[0],
                                        out_fd,
                                        err_fd,
                                        -1});
  close(keys[0]);
  const double question_limit = NowUs() + 10e6;
  while (ReadFile(console_out).find("WHICH COMMUNICATION PORT") == std::string::npos &&
         NowUs() < question_limit)
    Sleep(0.05);
  Sleep(0.5);
  const double cpu_question = CpuPercent(console, std::min(seconds, 3.0));
  if (write(keys[1], "1", 1) != 1) return 1;

  const std::string window_id =
      Capture(children, {"xdotool", "search", "--sync", "--name", "^mpconsole$"}, {display}, 20);
  const std::string window = window_id.substr(0, window_id.find('\n'));
  if (window.empty()) {
    std::fprintf(stderr, "monitor_bench: no console window (%s/console.err)\n", work.c_str());
    return 1;
  }
  Sleep(3);  // a few passes first

  const double monitor_start = NowUs();
  Sleeps sleeps_monitoring;
  const double cpu_monitoring = CpuPercent(console, seconds, &sleeps_monitoring);
  const double monitor_end = NowUs();

  Capture(children, {"xdotool", "key", "--window", window, "s"}, {display}, 10);
  Sleep(1.5);  // the pass under way ends first
  const double idle_start = NowUs();
  const double cpu_idle = CpuPercent(console, seconds);
  const double idle_end = NowUs();
  const double rss_mb = StatusKb(console, "VmHWM") / 1024.0;

  // Q ends the console; the window goes with the key press.
  Capture(children, {"xdotool", "key", "--window", window, "q"}, {display}, 10);
  const std::optional<int> console_code = children.Wait(console, 10);
  if (!console_code) children.End(console);

  // The bare loop on the same simulator: what the pass costs with nothing but the line.
  const size_t bare_from = ReadLog(log_path).size();
  const pid_t bare = fork();
  if (bare == 0) _exit(bare_pass::Run(pty, seconds + 2));
  Sleep(1);
  const double bare_start = NowUs();
  Sleeps sleeps_bare;
  const double cpu_bare = bare > 0 ? CpuPercent(bare, seconds, &sleeps_bare) : NAN;
  const double bare_end = NowUs();
  int bare_status = 0;
  if (bare > 0) waitpid(bare, &bare_status, 0);

  // rigctl on the same simulator: both VFOs' frequency and mode, and the levels it reads.
  const size_t rigctl_from = ReadLog(log_path).size();
  rusage rigctl_usage{};
  double rigctl_wall_us = NAN;
  std::string rigctl_out;
  const bool have_rigctl = OnPath("rigctl");
  if (have_rigctl) {
    rigctl_out = Capture(
        children, {"rigctl", "-m",   "1024", "-r",     pty,   "-s", "4800",    "-C",   "cache_timeout=0",
                   "f",      "m",    "V",    "VFOB",   "f",   "m",  "V",       "VFOA", "l",
                   "RAWSTR", "l",    "SWR",  "l",      "ALC", "l",  "RFPOWER", "l",    "MICGAIN",
                   "l",      "COMP", "l",    "CWPITCH"},
        {}, 60, &rigctl_usage, &rigctl_wall_us);
  }
  children.End(sim);
  const std::string load_after = LoadAverage();

  // Passes: from one status update to the next, both inside the monitoring window.
  const std::vector<LogLine> log = ReadLog(log_path);
  const std::vector<double> passes = Passes(log, 0, bare_from, sim_origin_us, monitor_start, monitor_end);
  const std::vector<double> bare_passes =
      Passes(log, bare_from, rigctl_from, sim_origin_us, bare_start, bare_end);
  size_t idle_commands = 0;
  for (size_t i = 0; i < std::min(bare_from, log.size()); ++i) {
    const double at = sim_origin_us + log[i].us;
    if (log[i].kind == "rx" && at >= idle_start && at <= idle_end) ++idle_commands;
  }
  const double floor_us = kPassChars * kCharUs;
  // On a pseudo-terminal a command arrives when its last byte is written: 4 character times after its
  // first, as the console's UART paces it; replies come at mpsim's pace. The schedule the pass cannot beat:
  const double schedule_us = 16 * 4 * kCharUs + 108 * kMpsimByteUs;

  // From the last byte of a main S-meter reply to the first present of its row after it.
  const std::vector<Present> presents = ReadPresents(trace_path);
  std::vector<double> latencies;
  size_t unpresented = 0;
  for (size_t i = 0; i + 1 < std::min(bare_from, log.size()); ++i) {
    if (!Is(log[i], "rx", {0x00, 0x00, 0x00, 0x00, 0xF7}) || log[i + 1].kind != "tx") continue;
    const double at = sim_origin_us + log[i].us;
    if (at < monitor_start || at > monitor_end) continue;
    const double last_byte = at + static_cast<double>(log[i + 1].bytes.size()) * kMpsimByteUs;
    const auto shown = std::find_if(presents.begin(), presents.end(), [&](const Present& p) {
      return p.us >= last_byte && p.top <= kSMeterBottom && p.bottom >= kSMeterTop;
    });
    if (shown == presents.end() || shown->us - last_byte > kLatencyWindowUs) {
      ++unpresented;
    } else {
      latencies.push_back(shown->us - last_byte);
    }
  }
  size_t presents_in_window = 0;  // one trace line a rectangle; a present is a time
  for (size_t i = 0; i < presents.size(); ++i) {
    const bool again = i > 0 && presents[i].us == presents[i - 1].us;
    presents_in_window += !again && presents[i].us >= monitor_start && presents[i].us <= monitor_end;
  }

  // rigctl's exchanges: its commands and the replies, all on the line.
  // As for the line time, the first command counts its own characters; the others come whole, at once.
  double rigctl_line_us = NAN, rigctl_floor_us = NAN, rigctl_schedule_us = 5 * kCharUs;
  int rigctl_chars = 0, rigctl_commands = 0;
  {
    double first_rx = NAN, last_end = NAN;
    for (size_t i = rigctl_from; i < log.size(); ++i) {
      if (log[i].kind == "rx") {
        if (std::isnan(first_rx)) first_rx = log[i].us;
        rigctl_chars += static_cast<int>(log[i].bytes.size());
        ++rigctl_commands;
      } else if (log[i].kind == "tx") {
        rigctl_chars += static_cast<int>(log[i].bytes.size());
        rigctl_schedule_us += static_cast<double>(log[i].bytes.size()) * kMpsimByteUs;
        last_end = log[i].us + static_cast<double>(log[i].bytes.size()) * kMpsimByteUs;
      }
    }
    if (rigctl_commands > 0 && !std::isnan(last_end)) {
      rigctl_floor_us = rigctl_chars * kCharUs;
      // The first command's own characters are on the line before mpsim logs it.
      rigctl_line_us = last_end - first_rx + 5 * kCharUs;
    }
  }
  const double rigctl_cpu_us =
      static_cast<double>(rigctl_usage.ru_utime.tv_sec + rigctl_usage.ru_stime.tv_sec) * 1e6 +
      static_cast<double>(rigctl_usage.ru_utime.tv_usec + rigctl_usage.ru_stime.tv_usec);

  std::printf("\n  %-40s %-13s %-13s %-13s %s\n", "", "mpconsole", "bare loop", "rigctl", "goal");
  const double median = Quantile(passes, 0.5), bare_median = Quantile(bare_passes, 0.5);
  const std::string pass_chars = std::to_string(kPassChars);
  Row("time on the line (pass / data set)", Fixed(median / 1000, 1, " ms"),
      Fixed(bare_median / 1000, 1, " ms"), Fixed(rigctl_line_us / 1000, 1, " ms"), "");
  Row("  90th percentile", Fixed(Quantile(passes, 0.9) / 1000, 1, " ms"),
      Fixed(Quantile(bare_passes, 0.9) / 1000, 1, " ms"), "", "");
  Row("characters on the line", pass_chars, pass_chars, have_rigctl ? std::to_string(rigctl_chars) : "n/a",
      "");
  Row("line floor (11 bits at 4800 baud)", Fixed(floor_us / 1000, 1, " ms"), Fixed(floor_us / 1000, 1, " ms"),
      Fixed(rigctl_floor_us / 1000, 1, " ms"), "");
  Row("ratio to the floor (median)", Fixed(median / floor_us, 3), Fixed(bare_median / floor_us, 3),
      Fixed(rigctl_line_us / rigctl_floor_us, 3), "<= 1.01");
  Row("this line's own schedule", Fixed(schedule_us / 1000, 1, " ms"), Fixed(schedule_us / 1000, 1, " ms"),
      Fixed(rigctl_schedule_us / 1000, 1, " ms"), "");
  Row("ratio to the schedule (median)", Fixed(median / schedule_us, 3), Fixed(bare_median / schedule_us, 3),
      Fixed(rigctl_line_us / rigctl_schedule_us, 3), "<= 1.01");
  Row("  over the schedule", Fixed((median - schedule_us) / 1000, 2, " ms"),
      Fixed((bare_median - schedule_us) / 1000, 2, " ms"),
      Fixed((rigctl_line_us - rigctl_schedule_us) / 1000, 1, " ms"), "");
  Row("CPU while monitoring (% of a core)", Fixed(cpu_monitoring, 2, " %"), Fixed(cpu_bare, 2, " %"),
      Fixed(100 * rigctl_cpu_us / rigctl_wall_us, 2, " %"), "<= 0.5 %");
  Row("  wake-ups a second: main flow", Fixed(sleeps_monitoring.main, 0), Fixed(sleeps_bare.main, 0), "", "");
  Row("  wake-ups a second: other threads", Fixed(sleeps_monitoring.others, 0), "", "", "");
  Row("CPU with scanning off", Fixed(cpu_idle, 3, " %"), "", "", "<= 0.1 %");
  Row("CPU at the port question", Fixed(cpu_question, 3, " %"), "", "", "0");
  Row("peak RSS (VmHWM)", Fixed(rss_mb, 1, " MB"), "",
      Fixed(static_cast<double>(rigctl_usage.ru_maxrss) / 1024, 1, " MB"), "<= 40 MB");
  Row("reply's last byte to presented (median)", Fixed(Quantile(latencies, 0.5) / 1000, 2, " ms"), "", "",
      "");
  Row("  90th percentile", Fixed(Quantile(latencies, 0.9) / 1000, 2, " ms"), "", "", "");
  Row("wall time of the run", "", "", Fixed(rigctl_wall_us / 1e6, 2, " s"), "");
  std::printf(
      "\n  passes measured: %zu; presents while monitoring: %zu (%.1f a second); S-meter replies presented: "
      "%zu, not (no change): %zu\n",
      passes.size(), presents_in_window,
      static_cast<double>(presents_in_window) * 1e6 / (monitor_end - monitor_start), latencies.size(),
      unpresented);
  std::printf(
      "  commands while scanning was off: %zu; console exit code: %s; bare loop: %zu passes, exit status %d; "
      "rigctl: %d commands, %zu output lines\n",
      idle_commands, console_code ? std::to_string(*console_code).c_str() : "killed", bare_passes.size(),
      WIFEXITED(bare_status) ? WEXITSTATUS(bare_status) : -1, rigctl_commands,
      static_cast<size_t>(std::count(rigctl_out.begin(), rigctl_out.end(), '\n')));
  std::printf(
      "  line floor: every character 11 bits at 4800 baud (%.1f us). A pseudo-terminal has no wire, so the\n"
      "  line's own schedule is shorter: a command is there with its last byte (4 character times after its\n"
      "  first as the console's UART paces it; at once for a program that writes it whole), and reply bytes\n"
      "  come at mpsim's %.0f us. A present is the moment its image requests have gone to the X server\n"
      "  (the console waits for no answer); its time is placed on mpsim's clock to within about 0.02 ms.\n"
      "  The bare loop is the least a program can do for the same pass on this machine: the same commands\n"
      "  paced a character apart, one wake for a reply's first byte and one for the rest, no screen.\n",
      kCharUs, kMpsimByteUs);
  std::printf("  load average before: %s, after: %s (%u processors)\n", load_before.c_str(),
              load_after.c_str(), std::thread::hardware_concurrency());
  if (!keep) std::system(("rm -rf '" + work + "'").c_str());
  return 0;
}
