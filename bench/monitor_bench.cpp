// Monitoring figures from one run, three programs at once, each on a pseudo-terminal of its own
// mpsim (paced, latency 0): mpconsole under its own Xvfb, the lean loop (the floor) and Hamlib's
// rigctl as one long-lived process reading its commands from standard input. Exchanges and pass
// times come from each mpsim's log, the console's presents from its MPCONSOLE_TRACE_PRESENT file,
// processor time and the wake-ups that cost most of it (the times a thread went to sleep) from
// /proc. Starts and ends everything it starts, by pid; prints figures and asserts nothing.
//
//   monitor_bench [--seconds N] [--lean-lead-chars N] [--console PATH] [--mpsim PATH] [--keep yes]
// --lean-lead-chars: the character times the lean loop allows its command before the reply
// (5, the wire's, when mpsim models one; 0 when a command arrives whole at once).
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "lean_pass.h"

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

// What a process had spent at a moment: processor time and sleeps.
struct Sample {
  double us, cpu_ns;
  Sleeps sleeps;
};

Sample Take(pid_t pid) {
  return {NowUs(), CpuNs(pid), SleepCount(pid)};
}

// A process's figures over a window, with the exchanges its mpsim logged in it.
struct Figures {
  double cpu_percent = NAN, wakes_main = NAN, wakes_all = NAN, exchanges = 0, seconds = NAN;
  double exchanges_a_second() const { return exchanges / seconds; }
  double wakes_an_exchange() const { return wakes_all * seconds / exchanges; }
  double cpu_us_an_exchange() const { return cpu_percent / 100 * seconds * 1e6 / exchanges; }
};

Figures Between(const Sample& a, const Sample& b) {
  Figures f;
  f.seconds = (b.us - a.us) / 1e6;
  f.cpu_percent = 100.0 * (b.cpu_ns - a.cpu_ns) / ((b.us - a.us) * 1000.0);
  f.wakes_main = (b.sleeps.main - a.sleeps.main) / f.seconds;
  f.wakes_all = (b.sleeps.main + b.sleeps.others - a.sleeps.main - a.sleeps.others) / f.seconds;
  return f;
}

// Share of one core over a span of its own, in per cent.
double CpuPercent(pid_t pid, double seconds) {
  const Sample a = Take(pid);
  Sleep(seconds);
  return Between(a, Take(pid)).cpu_percent;
}

// One simulator's log placed on our clock.
struct Line {
  std::string log_path;
  double origin_us = 0;
  std::vector<LogLine> log;
  void read() { log = ReadLog(log_path); }
  double at(const LogLine& l) const { return origin_us + l.us; }
  size_t commands(double from_us, double to_us) const {
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const LogLine& l) {
      return l.kind == "rx" && at(l) >= from_us && at(l) <= to_us;
    }));
  }
  // From one status update to the next, both inside the window.
  std::vector<double> passes(double from_us, double to_us) const {
    const std::vector<int> kStatusUpdate = {0x00, 0x00, 0x00, 0x03, 0x10};
    std::vector<double> updates, out;
    for (const LogLine& l : log)
      if (Is(l, "rx", kStatusUpdate) && at(l) >= from_us && at(l) <= to_us) updates.push_back(l.us);
    for (size_t i = 1; i < updates.size(); ++i) out.push_back(updates[i] - updates[i - 1]);
    return out;
  }
  // Replies unlike the one before to the same command: each has the console wait a character
  // time and its margin for a last byte of its own before it takes the reply.
  size_t changed_replies(double from_us, double to_us) const {
    std::map<std::vector<int>, std::vector<int>> last;
    size_t changed = 0;
    for (size_t i = 0; i + 1 < log.size(); ++i) {
      if (log[i].kind != "rx" || log[i + 1].kind != "tx") continue;
      std::vector<int>& before = last[log[i].bytes];
      const bool in = at(log[i]) >= from_us && at(log[i]) <= to_us;
      changed += in && !before.empty() && before != log[i + 1].bytes;
      before = log[i + 1].bytes;
    }
    return changed;
  }
};

std::optional<Line> StartLine(Children& children, const std::string& bin, const std::string& work,
                              const std::string& name, std::string* pty, pid_t* pid) {
  Line line;
  line.log_path = work + "/" + name + ".log";
  const std::optional<Mpsim> mpsim = StartMpsim(children, bin, "0", line.log_path);
  if (!mpsim) return std::nullopt;
  line.read();
  line.origin_us = mpsim->seen_us - (line.log.empty() ? 0 : line.log.front().us);
  *pty = mpsim->pty;
  *pid = mpsim->pid;
  return line;
}

void Row(const char* what, const std::string& console, const std::string& lean, const std::string& rigctl,
         const char* goal) {
  std::printf("  %-44s %-13s %-13s %-13s %s\n", what, console.c_str(), lean.c_str(), rigctl.c_str(), goal);
}

void Ratio(const char* what, double value, const char* goal) {
  std::printf("  %-44s %-13s %s\n", what, Fixed(value, 3).c_str(), goal);
}

// rigctl's commands, said again and again: both VFOs' frequency and mode, and the levels it reads.
const char kRigctlLoop[] =
    "f\nm\nV VFOB\nf\nm\nV VFOA\nl RAWSTR\nl SWR\nl ALC\nl RFPOWER\nl MICGAIN\nl COMP\nl CWPITCH\n";

}  // namespace

int main(int argc, char** argv) {
  CommonOptions common{MPCONSOLE_BIN, MPSIM_BIN};
  int lean_lead_chars = 5;
  bool known = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--lean-lead-chars") {
      lean_lead_chars = std::atoi(argv[i + 1]);
    } else {
      known = common.take(argv[i], argv[i + 1]) && known;
    }
  }
  const std::string& console_bin = common.console_bin;
  const std::string& mpsim_bin = common.mpsim_bin;
  const double seconds = common.seconds;
  const bool keep = common.keep;  // the work files: mpsim's logs, the presents, the console's output
  if (argc % 2 == 0 || !known || seconds <= 0 || lean_lead_chars < 0) {
    std::fprintf(stderr,
                 "usage: monitor_bench [--seconds N] [--lean-lead-chars N] [--console PATH] [--mpsim PATH] "
                 "[--keep yes]\n");
    return 2;
  }
  for (const char* tool : {"Xvfb", "xdotool"}) {
    if (!OnPath(tool)) {
      std::fprintf(stderr, "monitor_bench: %s is not installed (bash scripts/install-deps.sh)\n", tool);
      return 2;
    }
  }
  const std::string work = MakeWorkDir("monitor-bench");
  if (work.empty()) return 2;
  const std::string load_before = LoadAverage();
  std::printf(
      "monitor_bench: %s, the lean loop and rigctl at once, each on its own mpsim (paced, latency 0), "
      "%g s windows; work files in %s\n",
      console_bin.c_str(), seconds, work.c_str());
  std::fflush(stdout);
  signal(SIGPIPE, SIG_IGN);

  Children children;
  const std::optional<std::string> display_number = StartXvfb(children, work, "monitor_bench");
  if (!display_number) return 1;
  const std::string display = "DISPLAY=:" + *display_number;

  std::string console_pty, lean_pty, rigctl_pty;
  pid_t console_sim = -1, lean_sim = -1, rigctl_sim = -1;
  std::optional<Line> console_line =
      StartLine(children, mpsim_bin, work, "console", &console_pty, &console_sim);
  std::optional<Line> lean_line = StartLine(children, mpsim_bin, work, "lean", &lean_pty, &lean_sim);
  std::optional<Line> rigctl_line = StartLine(children, mpsim_bin, work, "rigctl", &rigctl_pty, &rigctl_sim);
  if (!console_line || !lean_line || !rigctl_line) {
    std::fprintf(stderr, "monitor_bench: mpsim did not start\n");
    return 1;
  }

  // The console, its port question answered through standard input.
  int keys[2];
  if (pipe(keys) != 0) return 2;
  const std::string console_out = work + "/console.out", trace_path = work + "/presents.txt";
  const int out_fd = open(console_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = open((work + "/console.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t console =
      children.Start({{console_bin},
                      {display, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy",
                       "MPCONSOLE_COM1=" + console_pty, "MPCONSOLE_TRACE_PRESENT=" + trace_path},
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

  // The lean loop and rigctl beside it, fed its commands for as long as it reads them.
  const pid_t lean = fork();
  if (lean == 0) _exit(lean_pass::Run(lean_pty, seconds + 5, lean_lead_chars));
  int commands[2];
  if (pipe(commands) != 0) return 2;
  const bool have_rigctl = OnPath("rigctl");
  pid_t rigctl = -1;
  std::atomic<bool> feeding{have_rigctl};
  std::thread feeder;
  if (have_rigctl) {
    const int rigctl_out = open((work + "/rigctl.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    rigctl = children.Start(
        {{"rigctl", "-m", "1024", "-r", rigctl_pty, "-s", "4800", "-C", "cache_timeout=0", "-"},
         {},
         commands[0],
         rigctl_out,
         rigctl_out,
         -1});
    if (rigctl_out >= 0) close(rigctl_out);
    feeder = std::thread([&] {
      const std::string loop = kRigctlLoop;
      while (feeding && write(commands[1], loop.data(), loop.size()) > 0) {
      }
    });
  }
  close(commands[0]);
  Sleep(3);  // a few passes first

  const Sample console0 = Take(console), lean0 = Take(lean), rigctl0 = Take(rigctl);
  Sleep(seconds);
  const Sample console1 = Take(console), lean1 = Take(lean), rigctl1 = Take(rigctl);
  const double monitor_start = console0.us, monitor_end = console1.us;

  feeding = false;
  if (have_rigctl) children.End(rigctl);  // the feeder's write fails then
  if (feeder.joinable()) feeder.join();
  close(commands[1]);
  int lean_status = 0;
  if (lean > 0) {
    kill(lean, SIGTERM);
    waitpid(lean, &lean_status, 0);
  }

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
  for (const pid_t sim : {console_sim, lean_sim, rigctl_sim}) children.End(sim);
  const std::string load_after = LoadAverage();

  for (Line* l : {&*console_line, &*lean_line, &*rigctl_line}) l->read();
  Figures console_f = Between(console0, console1), lean_f = Between(lean0, lean1),
          rigctl_f = have_rigctl ? Between(rigctl0, rigctl1) : Figures{};
  console_f.exchanges = static_cast<double>(console_line->commands(monitor_start, monitor_end));
  lean_f.exchanges = static_cast<double>(lean_line->commands(lean0.us, lean1.us));
  rigctl_f.exchanges = static_cast<double>(rigctl_line->commands(rigctl0.us, rigctl1.us));
  const std::vector<double> passes = console_line->passes(monitor_start, monitor_end);
  const std::vector<double> lean_passes = lean_line->passes(lean0.us, lean1.us);
  const size_t idle_commands = console_line->commands(idle_start, idle_end);
  const size_t changed = console_line->changed_replies(monitor_start, monitor_end);
  const double changed_a_pass =
      passes.empty() ? NAN : static_cast<double>(changed) / static_cast<double>(passes.size() + 1);
  const double confirm_us = changed_a_pass * (kCharUs + 5000);  // a character time and the margin each

  // From the last byte of a main S-meter reply to the first present of its row after it.
  const std::vector<LogLine>& log = console_line->log;
  const std::vector<Present> presents = ReadPresents(trace_path);
  std::vector<double> latencies;
  size_t unpresented = 0;
  for (size_t i = 0; i + 1 < log.size(); ++i) {
    if (!Is(log[i], "rx", {0x00, 0x00, 0x00, 0x00, 0xF7}) || log[i + 1].kind != "tx") continue;
    const double at = console_line->at(log[i]);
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

  const double median = Quantile(passes, 0.5), lean_median = Quantile(lean_passes, 0.5);
  const double floor_us = kPassChars * kCharUs;
  std::printf("\n  %-44s %-13s %-13s %-13s %s\n", "", "mpconsole", "lean loop", "rigctl", "goal");
  const std::string na = "";
  Row("CPU while monitoring (% of a core)", Fixed(console_f.cpu_percent, 2, " %"),
      Fixed(lean_f.cpu_percent, 2, " %"), Fixed(rigctl_f.cpu_percent, 2, " %"), "");
  Row("wakes a second (all threads)", Fixed(console_f.wakes_all, 0), Fixed(lean_f.wakes_all, 0),
      Fixed(rigctl_f.wakes_all, 0), "");
  Row("  of them the main flow's", Fixed(console_f.wakes_main, 0), Fixed(lean_f.wakes_main, 0),
      Fixed(rigctl_f.wakes_main, 0), "");
  Row("exchanges a second", Fixed(console_f.exchanges_a_second(), 1), Fixed(lean_f.exchanges_a_second(), 1),
      Fixed(rigctl_f.exchanges_a_second(), 1), "");
  Row("wakes an exchange", Fixed(console_f.wakes_an_exchange(), 2), Fixed(lean_f.wakes_an_exchange(), 2),
      Fixed(rigctl_f.wakes_an_exchange(), 2), "<= 1.5 (console)");
  Row("CPU an exchange", Fixed(console_f.cpu_us_an_exchange(), 0, " us"),
      Fixed(lean_f.cpu_us_an_exchange(), 0, " us"), Fixed(rigctl_f.cpu_us_an_exchange(), 0, " us"), "");
  Row("pass time, median", Fixed(median / 1000, 1, " ms"), Fixed(lean_median / 1000, 1, " ms"), na, "");
  Row("  90th percentile", Fixed(Quantile(passes, 0.9) / 1000, 1, " ms"),
      Fixed(Quantile(lean_passes, 0.9) / 1000, 1, " ms"), na, "");
  Row("  line floor (188 characters, 11 bits)", Fixed(floor_us / 1000, 1, " ms"),
      Fixed(floor_us / 1000, 1, " ms"), na, "");
  Row("changed replies a pass (confirmation waits)", Fixed(changed_a_pass, 2), "", na, "");
  std::printf("\n");
  Ratio("console CPU an exchange / the lean loop's",
        console_f.cpu_us_an_exchange() / lean_f.cpu_us_an_exchange(), "<= 2.0");
  Ratio("console CPU an exchange / rigctl's", console_f.cpu_us_an_exchange() / rigctl_f.cpu_us_an_exchange(),
        "<= 0.25");
  Ratio("console wakes an exchange", console_f.wakes_an_exchange(), "<= 1.5");
  Ratio("pass time / the lean loop's (medians)", median / lean_median, "<= 1.005");
  Ratio("  less the confirmation waits", (median - confirm_us) / lean_median, "<= 1.005");
  std::printf("\n");
  Row("CPU with scanning off", Fixed(cpu_idle, 3, " %"), "", "", "<= 0.1 %");
  Row("CPU at the port question", Fixed(cpu_question, 3, " %"), "", "", "0");
  Row("peak RSS (VmHWM)", Fixed(rss_mb, 1, " MB"), "", "", "<= 40 MB");
  Row("reply's last byte to presented (median)", Fixed(Quantile(latencies, 0.5) / 1000, 2, " ms"), "", "",
      "<= 50 ms");
  Row("  90th percentile", Fixed(Quantile(latencies, 0.9) / 1000, 2, " ms"), "", "", "");
  Row("  largest", Fixed(Quantile(latencies, 1) / 1000, 2, " ms"), "", "", "<= 50 ms");
  std::printf(
      "\n  passes measured: console %zu, lean loop %zu; presents while monitoring: %zu (%.1f a second); "
      "S-meter replies presented: %zu, not (no change): %zu\n",
      passes.size(), lean_passes.size(), presents_in_window,
      static_cast<double>(presents_in_window) * 1e6 / (monitor_end - monitor_start), latencies.size(),
      unpresented);
  std::printf(
      "  commands while scanning was off: %zu; console exit code: %s; lean loop: %s%s\n", idle_commands,
      console_code ? std::to_string(*console_code).c_str() : "killed",
      WIFSIGNALED(lean_status) ? "ended at the window's end" : "stopped early (its line would not open)",
      have_rigctl ? "" : "; rigctl is not installed");
  std::printf(
      "  The lean loop writes each command whole, sleeps once to the reply's predicted end (%d + its\n"
      "  length in character times of %.1f us after the write, and 0.3 ms), reads, and polls only for a "
      "short\n"
      "  reply. rigctl is one process reading its commands from standard input, all the window long.\n"
      "  A wake is a time a thread went to sleep. A changed reply has the console wait a character time and\n"
      "  5 ms for a last byte of its own (%.1f ms a pass here), which the lean loop does not.\n"
      "  A present is the moment its image requests have gone to the X server.\n",
      lean_lead_chars, kCharUs, confirm_us / 1000);
  std::printf("  load average before: %s, after: %s (%u processors)\n", load_before.c_str(),
              load_after.c_str(), std::thread::hardware_concurrency());
  if (!keep) std::system(("rm -rf '" + work + "'").c_str());
  return 0;
}
