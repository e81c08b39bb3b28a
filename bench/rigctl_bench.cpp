// Rig-control figures from one run: mpconsole under its own Xvfb against mpsim on a pseudo-terminal
// (paced), its servers on free loopback ports (rigctld, and flrig's XML-RPC door). The clients are played
// here, one poll loop over their sockets, each sending a line and waiting for its whole answer as WSJT-X
// does. Read latency is from a line sent to its answer; write to wire from a client's F to that command's
// line in mpsim's log; the console's pass time from the status updates in the log, its processor time from
// /proc/PID/stat, with no client, one and twenty. Starts and ends all it starts, by pid; prints figures and
// asserts nothing.
//
//   rigctl_bench [--seconds N] [--clients N] [--rate N] [--commands f,m,t] [--writes N] [--latency-ms N]
//                [--console PATH] [--mpsim PATH] [--keep yes]
// Each client asks the commands in turn, `--rate` rounds a second (10 and f,m,t unless told).
// --latency-ms is mpsim's processing time before each reply (default 10, mpsim's own).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace {

// mpsim's log: "seconds rx|tx|-- bytes | meaning"; the commands it received.
struct Received {
  double us;
  std::vector<int> bytes;
};

std::vector<Received> ReadCommands(const std::string& path, double* first_us = nullptr) {
  std::vector<Received> out;
  std::istringstream in(ReadFile(path));
  bool first = true;
  for (std::string text; std::getline(in, text);) {
    std::istringstream s(text);
    double seconds = 0;
    std::string kind;
    if (!(s >> seconds >> kind)) continue;
    if (first && first_us) *first_us = seconds * 1e6;
    first = false;
    if (kind != "rx") continue;
    Received r{seconds * 1e6, {}};
    for (std::string token; s >> token && token != "|";)
      r.bytes.push_back(static_cast<int>(std::strtol(token.c_str(), nullptr, 16)));
    out.push_back(std::move(r));
  }
  return out;
}

const std::vector<int> kStatusUpdate = {0x00, 0x00, 0x00, 0x03, 0x10};

// The command for VFO A at this frequency: packed decimal of Hz/10, least significant byte first.
std::vector<int> SetVfoA(long hz) {
  std::vector<int> bytes;
  long tens = hz / 10;
  for (int i = 0; i < 4; ++i, tens /= 100)
    bytes.push_back(static_cast<int>(tens % 10 + (tens / 10 % 10) * 16));
  bytes.push_back(0x0A);
  return bytes;
}

uint16_t FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

int Connect(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// An answer is whole after its lines: `m` has two, unless it is a status ("RPRT n").
bool Whole(const std::string& in, const std::string& command) {
  const size_t first = in.find('\n');
  if (first == std::string::npos) return false;
  if (command != "m" || in.rfind("RPRT", 0) == 0) return true;
  return in.find('\n', first + 1) != std::string::npos;
}

// One line and its whole answer, waiting at most the limit; the answer, empty on a timeout.
std::string Ask(int fd, const std::string& line, double limit_s = 5) {
  const std::string out = line + "\n";
  if (write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return {};
  std::string in;
  const double end = NowUs() + limit_s * 1e6;
  while (!Whole(in, line.substr(0, 1)) && NowUs() < end) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return {};
    in.append(buf, static_cast<size_t>(n));
  }
  return Whole(in, line.substr(0, 1)) ? in : std::string{};
}

struct Polling {
  std::vector<double> latencies_us;
  size_t connected = 0, errors = 0, timeouts = 0;
};

// How a door is asked: a round of requests sent in turn, when an answer is whole, and whether it
// reports a failure.
struct Exchange {
  std::vector<std::string> requests;
  std::function<bool(const std::string& in, size_t request)> whole;
  std::function<bool(const std::string& in)> failed;
};

// Clients that each send a round of requests in turn, every answer awaited, `rate` rounds a second.
Polling PollClients(uint16_t port, int clients, double seconds, const Exchange& exchange,
                    double rate) {
  const double kPeriodUs = 1e6 / rate;
  constexpr double kTimeoutUs = 2'000'000;
  const size_t round = exchange.requests.size();
  struct Client {
    int fd;
    double tick_us;        // when the next round starts
    size_t next = 0;       // the request of the round now asked; the round's size: it is done
    double sent_us = NAN;  // NAN: nothing asked
    std::string in;
  };
  Polling result;
  std::vector<Client> all;
  const double start = NowUs();
  for (int i = 0; i < clients; ++i) {
    const int fd = Connect(port);
    if (fd < 0) continue;
    fcntl(fd, F_SETFL, O_NONBLOCK);
    all.push_back({fd, start + kPeriodUs * i / clients, 0, NAN, {}});
  }
  result.connected = all.size();
  auto send = [&](Client& c) {
    const std::string& request = exchange.requests[c.next];
    c.sent_us = NowUs();
    if (write(c.fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
      ++result.errors;
  };
  const double end = start + seconds * 1e6;
  while (NowUs() < end) {
    double wake = end;
    std::vector<pollfd> fds;
    for (Client& c : all) {
      const double now = NowUs();
      if (std::isnan(c.sent_us) && now >= c.tick_us) {
        c.next = 0;
        c.tick_us += kPeriodUs;
        send(c);
      }
      if (!std::isnan(c.sent_us) && now - c.sent_us > kTimeoutUs) {
        ++result.timeouts;  // counted, and the round given up
        c.sent_us = NAN;
        c.in.clear();
      }
      wake = std::min(wake, std::isnan(c.sent_us) ? c.tick_us : c.sent_us + kTimeoutUs);
      fds.push_back({c.fd, POLLIN, 0});
    }
    const int timeout_ms = std::max(0, static_cast<int>(std::ceil((wake - NowUs()) / 1000)));
    if (poll(fds.data(), fds.size(), timeout_ms) <= 0) continue;
    for (size_t i = 0; i < all.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      Client& c = all[i];
      char buf[2048];
      const ssize_t n = read(c.fd, buf, sizeof buf);
      if (n <= 0) continue;
      c.in.append(buf, static_cast<size_t>(n));
      if (std::isnan(c.sent_us) || !exchange.whole(c.in, c.next)) continue;
      result.latencies_us.push_back(NowUs() - c.sent_us);
      if (exchange.failed(c.in)) ++result.errors;
      c.in.clear();
      c.sent_us = NAN;
      if (++c.next < round) send(c);
    }
  }
  for (Client& c : all) close(c.fd);
  return result;
}

// The rigctl door: each round the given commands, one line each.
Polling Poll(uint16_t port, int clients, double seconds, const std::vector<std::string>& commands,
             double rate) {
  Exchange exchange;
  for (const std::string& command : commands) exchange.requests.push_back(command + "\n");
  exchange.whole = [&](const std::string& in, size_t i) { return Whole(in, commands[i]); };
  exchange.failed = [](const std::string& in) { return in.rfind("RPRT", 0) == 0; };
  return PollClients(port, clients, seconds, exchange, rate);
}

// flrig's XML-RPC door: clients that each ask rig.get_vfo twenty times a second on one kept-alive
// connection, every answer awaited.
Polling PollFlrig(uint16_t port, int clients, double seconds) {
  const std::string body =
      "<?xml version=\"1.0\"?><methodCall><methodName>rig.get_vfo</methodName></methodCall>";
  Exchange exchange;
  exchange.requests = {
      "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n" + body};
  exchange.whole = [](const std::string& in, size_t) {
    return in.find("</methodResponse>") != std::string::npos;
  };
  exchange.failed = [](const std::string& in) { return in.find("<fault>") != std::string::npos; };
  return PollClients(port, clients, seconds, exchange, 20);
}

// The floor under a door's cost on this machine: a process that does nothing but answer, one
// epoll wait for all its sockets, one recv and one send a request (a fixed line for each line
// asked). Accepts on `listener` until it is ended.
[[noreturn]] void EchoFloor(int listener) {
  const int set = epoll_create1(0);
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.fd = listener;
  epoll_ctl(set, EPOLL_CTL_ADD, listener, &event);
  const char kAnswer[] = "14195000\n";
  for (;;) {
    epoll_event ready[64];
    const int n = epoll_wait(set, ready, 64, -1);
    for (int i = 0; i < n; ++i) {
      const int fd = ready[i].data.fd;
      if (fd == listener) {
        const int client = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK);
        if (client < 0) continue;
        const int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        event.data.fd = client;
        epoll_ctl(set, EPOLL_CTL_ADD, client, &event);
        continue;
      }
      char buf[512];
      const ssize_t got = recv(fd, buf, sizeof buf, 0);
      if (got <= 0) {
        close(fd);
        continue;
      }
      for (ssize_t j = 0; j < got; ++j) {
        if (buf[j] == '\n') send(fd, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
      }
    }
  }
}

// The floor's process on a port of its own; its pid, -1 when it did not start.
pid_t StartEchoFloor(uint16_t* port) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
    if (listener >= 0) close(listener);
    return -1;
  }
  *port = ntohs(a.sin_port);
  const pid_t pid = fork();
  if (pid == 0) EchoFloor(listener);
  close(listener);
  return pid;
}

// What the console did over a span: its passes (from one status update to the next) and its share
// of one core.
struct Span {
  double start_us, end_us, cpu_percent, sleeps;
};

}  // namespace

int main(int argc, char** argv) {
  CommonOptions common{MPCONSOLE_BIN, MPSIM_BIN};
  int many = 20, writes = 20;
  double rate = 10;
  std::vector<std::string> commands = {"f", "m", "t"};
  std::string latency_ms = "10";
  bool known = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--clients") {
      many = std::atoi(value.c_str());
    } else if (option == "--writes") {
      writes = std::atoi(value.c_str());
    } else if (option == "--rate") {
      rate = std::atof(value.c_str());
    } else if (option == "--commands") {
      commands.clear();
      std::stringstream list(value);
      for (std::string c; std::getline(list, c, ',');)
        if (!c.empty()) commands.push_back(c);
    } else if (option == "--latency-ms") {
      latency_ms = value;
    } else {
      known = common.take(option, value) && known;
    }
  }
  const std::string& console_bin = common.console_bin;
  const std::string& mpsim_bin = common.mpsim_bin;
  const double seconds = common.seconds;
  const bool keep = common.keep;
  if (argc % 2 == 0 || !known || seconds <= 0 || many < 1 || writes < 1 || rate <= 0 || commands.empty()) {
    std::fprintf(stderr,
                 "usage: rigctl_bench [--seconds N] [--clients N] [--rate N] [--commands f,m,t] [--writes N] "
                 "[--latency-ms N] "
                 "[--console PATH] "
                 "[--mpsim PATH] [--keep yes]\n");
    return 2;
  }
  const std::string work = MakeWorkDir("rigctl-bench");
  if (work.empty()) return 2;
  const std::string load_before = LoadAverage();
  const uint16_t port = FreePort();
  uint16_t flrig_port = FreePort();
  while (flrig_port == port) flrig_port = FreePort();
  std::printf(
      "rigctl_bench: %s against mpsim (paced, latency %s ms), server on 127.0.0.1:%u, %g s windows; "
      "work files in %s\n",
      console_bin.c_str(), latency_ms.c_str(), port, seconds, work.c_str());
  std::fflush(stdout);
  signal(SIGPIPE, SIG_IGN);

  Children children;
  const std::optional<std::string> display_number = StartXvfb(children, work, "rigctl_bench");
  if (!display_number) return 1;

  // mpsim; its log's first line follows the path it prints at once, which places its times on ours.
  const std::string log_path = work + "/mpsim.log";
  const std::optional<Mpsim> mpsim = StartMpsim(children, mpsim_bin, latency_ms, log_path);
  if (!mpsim) {
    std::fprintf(stderr, "rigctl_bench: mpsim did not start\n");
    return 1;
  }
  const std::string& pty = mpsim->pty;
  const pid_t sim = mpsim->pid;
  double first_line_us = 0;
  ReadCommands(log_path, &first_line_us);
  const double sim_origin_us = mpsim->seen_us - first_line_us;

  // The console, its port question answered through standard input.
  int keys[2];
  if (pipe(keys) != 0) return 2;
  const int out_fd = open((work + "/console.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = open((work + "/console.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t console = children.Start({{console_bin, "--rigctld", "127.0.0.1:" + std::to_string(port),
                                         "--flrig", "127.0.0.1:" + std::to_string(flrig_port)},
                                        {"DISPLAY=:" + *display_number, "SDL_VIDEODRIVER=x11",
                                         "SDL_AUDIODRIVER=dummy", "MPCONSOLE_COM1=" + pty},
                                        keys[0],
                                        out_fd,
                                        err_fd});
  close(keys[0]);
  const double question_limit = NowUs() + 10e6;
  while (ReadFile(work + "/console.out").find("WHICH COMMUNICATION PORT") == std::string::npos &&
         NowUs() < question_limit)
    Sleep(0.05);
  if (write(keys[1], "1", 1) != 1) return 1;

  // Monitoring once a read of the frequency is answered from a whole status update.
  int probe = -1;
  std::string first_answer;
  for (const double limit = NowUs() + 30e6; NowUs() < limit; Sleep(0.2)) {
    if (probe < 0) probe = Connect(port);
    if (probe >= 0 && !(first_answer = Ask(probe, "f")).empty() && std::isdigit(first_answer[0])) break;
  }
  if (probe < 0 || first_answer.empty() || !std::isdigit(first_answer[0])) {
    std::fprintf(stderr, "rigctl_bench: the console's server did not answer (%s/console.err)\n",
                 work.c_str());
    return 1;
  }
  close(probe);
  std::printf("  mpconsole is pid %d, mpsim pid %d\n", console, sim);
  std::fflush(stdout);
  Sleep(2);  // a few passes first

  auto measure_pid = [&](pid_t pid, const std::function<void()>& load) {
    Span s{NowUs(), 0, 0, 0};
    const double cpu0 = CpuNs(pid);
    const Sleeps sleeps0 = SleepCount(pid);
    load();
    s.end_us = NowUs();
    s.cpu_percent = 100.0 * (CpuNs(pid) - cpu0) / ((s.end_us - s.start_us) * 1000);
    const Sleeps sleeps1 = SleepCount(pid);
    s.sleeps = sleeps1.main + sleeps1.others - sleeps0.main - sleeps0.others;
    return s;
  };
  auto measure = [&](const std::function<void()>& load) { return measure_pid(console, load); };
  const Span idle = measure([&] { Sleep(seconds); });
  Polling one, twenty;
  const Span with_one = measure([&] { one = Poll(port, 1, seconds, commands, rate); });
  const Span with_many = measure([&] { twenty = Poll(port, many, seconds, commands, rate); });
  Polling flrig_one, flrig_many;
  const Span flrig_with_one = measure([&] { flrig_one = PollFlrig(flrig_port, 1, seconds); });
  const Span flrig_with_many = measure([&] { flrig_many = PollFlrig(flrig_port, many, seconds); });
  // The floor, asked as the console's door was, while the console goes on monitoring.
  uint16_t floor_port = 0;
  const pid_t floor = StartEchoFloor(&floor_port);
  Polling floor_many;
  Span floor_span{};
  if (floor > 0) {
    Sleep(0.2);
    floor_span = measure_pid(floor, [&] { floor_many = Poll(floor_port, many, seconds, commands, rate); });
    kill(floor, SIGTERM);
    waitpid(floor, nullptr, 0);
  }

  // Writes at moments spread over the console's pass, each to a frequency of its own.
  struct Write {
    long hz;
    double sent_us, answered_us;
    bool ok;
  };
  std::vector<Write> sent;
  const int writer = Connect(port);
  unsigned seed = 12345;
  for (int i = 0; i < writes && writer >= 0; ++i) {
    seed = seed * 1103515245u + 12345u;
    Sleep(0.2 + static_cast<double>(seed >> 16 & 0x7FFF) / 0x7FFF * 0.5);
    const long hz = 14'000'000 + 1'000L * i + 10;
    char line[64];
    std::snprintf(line, sizeof line, "F %ld.000000", hz);
    Write w{hz, NowUs(), 0, false};
    w.ok = Ask(writer, line) == "RPRT 0\n";
    w.answered_us = NowUs();
    sent.push_back(w);
  }
  if (writer >= 0) close(writer);
  Sleep(1);  // the last write's pass

  const std::optional<int> console_code = children.End(console);
  children.End(sim);
  const std::string load_after = LoadAverage();

  const std::vector<Received> log = ReadCommands(log_path);
  auto pass_times = [&](const Span& s) {
    std::vector<double> updates, passes;
    for (const Received& r : log) {
      const double at = sim_origin_us + r.us;
      if (r.bytes == kStatusUpdate && at >= s.start_us && at <= s.end_us) updates.push_back(r.us);
    }
    for (size_t i = 1; i < updates.size(); ++i) passes.push_back(updates[i] - updates[i - 1]);
    return passes;
  };
  std::string command_list;
  for (const std::string& c : commands) command_list += (command_list.empty() ? "" : ", ") + c;
  std::vector<double> to_wire, answers;
  size_t writes_ok = 0;
  for (const Write& w : sent) {
    writes_ok += w.ok;
    answers.push_back(w.answered_us - w.sent_us);
    const std::vector<int> bytes = SetVfoA(w.hz);
    for (const Received& r : log) {
      if (r.bytes == bytes && sim_origin_us + r.us >= w.sent_us) {
        to_wire.push_back(sim_origin_us + r.us - w.sent_us);
        break;
      }
    }
  }

  const std::vector<double> passes_idle = pass_times(idle), passes_one = pass_times(with_one),
                            passes_many = pass_times(with_many);
  const std::string many_label = std::to_string(many) + " clients";
  auto row = [](const char* what, const std::string& a, const std::string& b, const std::string& c) {
    std::printf("  %-44s %-14s %-14s %s\n", what, a.c_str(), b.c_str(), c.c_str());
  };
  std::printf("\n");
  row("", "no client", "1 client", many_label);
  row("read latency, median", "", Fixed(Quantile(one.latencies_us, 0.5) / 1000, 3, " ms"),
      Fixed(Quantile(twenty.latencies_us, 0.5) / 1000, 3, " ms"));
  row("  99th percentile", "", Fixed(Quantile(one.latencies_us, 0.99) / 1000, 3, " ms"),
      Fixed(Quantile(twenty.latencies_us, 0.99) / 1000, 3, " ms"));
  row("  largest", "", Fixed(Quantile(one.latencies_us, 1) / 1000, 3, " ms"),
      Fixed(Quantile(twenty.latencies_us, 1) / 1000, 3, " ms"));
  auto answered = [](const Polling& p) {
    return std::to_string(p.latencies_us.size()) + " (" + std::to_string(p.errors) + ", " +
           std::to_string(p.timeouts) + ", " + std::to_string(p.connected) + ")";
  };
  row("reads answered (errors, timeouts, clients)", "", answered(one), answered(twenty));
  row("console pass time, median", Fixed(Quantile(passes_idle, 0.5) / 1000, 1, " ms"),
      Fixed(Quantile(passes_one, 0.5) / 1000, 1, " ms"), Fixed(Quantile(passes_many, 0.5) / 1000, 1, " ms"));
  row("  90th percentile", Fixed(Quantile(passes_idle, 0.9) / 1000, 1, " ms"),
      Fixed(Quantile(passes_one, 0.9) / 1000, 1, " ms"), Fixed(Quantile(passes_many, 0.9) / 1000, 1, " ms"));
  row("  passes measured", std::to_string(passes_idle.size()), std::to_string(passes_one.size()),
      std::to_string(passes_many.size()));
  row("CPU of mpconsole (% of a core)", Fixed(idle.cpu_percent, 2, " %"),
      Fixed(with_one.cpu_percent, 2, " %"), Fixed(with_many.cpu_percent, 2, " %"));
  // What the requests add to the console with no client: its processor time and its wakes.
  auto per_request = [&](const Span& s, const Polling& p, bool cpu) {
    const double span_s = (s.end_us - s.start_us) / 1e6, idle_s = (idle.end_us - idle.start_us) / 1e6;
    const double extra = cpu ? (s.cpu_percent - idle.cpu_percent) / 100 * span_s * 1e6
                             : s.sleeps - idle.sleeps * span_s / idle_s;
    return extra / static_cast<double>(p.latencies_us.size());
  };
  row("  CPU an answered request, over none's", "", Fixed(per_request(with_one, one, true), 1, " us"),
      Fixed(per_request(with_many, twenty, true), 1, " us"));
  row("  wakes an answered request, over none's", "", Fixed(per_request(with_one, one, false), 2),
      Fixed(per_request(with_many, twenty, false), 2));
  // The floor sleeps for good with no client: all its processor time is the requests'.
  const double floor_requests = static_cast<double>(floor_many.latencies_us.size());
  const double floor_s = (floor_span.end_us - floor_span.start_us) / 1e6;
  row("  the floor: an epoll echo loop, CPU a request", "",
      "", Fixed(floor_span.cpu_percent / 100 * floor_s * 1e6 / floor_requests, 1, " us"));
  row("    its wakes a request; requests answered", "", "",
      Fixed(floor_span.sleeps / floor_requests, 2) + "; " + answered(floor_many));
  row("    its read latency, median / 99th percentile", "", "",
      Fixed(Quantile(floor_many.latencies_us, 0.5) / 1000, 3, " ms") + " / " +
          Fixed(Quantile(floor_many.latencies_us, 0.99) / 1000, 3, " ms"));
  std::printf("\n");
  row("flrig door: rig.get_vfo, 20 a second", "", "1 client", many_label);
  row("read latency, median", "", Fixed(Quantile(flrig_one.latencies_us, 0.5) / 1000, 3, " ms"),
      Fixed(Quantile(flrig_many.latencies_us, 0.5) / 1000, 3, " ms"));
  row("  99th percentile", "", Fixed(Quantile(flrig_one.latencies_us, 0.99) / 1000, 3, " ms"),
      Fixed(Quantile(flrig_many.latencies_us, 0.99) / 1000, 3, " ms"));
  row("  largest", "", Fixed(Quantile(flrig_one.latencies_us, 1) / 1000, 3, " ms"),
      Fixed(Quantile(flrig_many.latencies_us, 1) / 1000, 3, " ms"));
  row("reads answered (faults, timeouts, clients)", "", answered(flrig_one), answered(flrig_many));
  row("CPU of mpconsole (% of a core)", Fixed(idle.cpu_percent, 2, " %"),
      Fixed(flrig_with_one.cpu_percent, 2, " %"), Fixed(flrig_with_many.cpu_percent, 2, " %"));
  row("  CPU an answered request, over none's", "",
      Fixed(per_request(flrig_with_one, flrig_one, true), 1, " us"),
      Fixed(per_request(flrig_with_many, flrig_many, true), 1, " us"));
  row("  wakes an answered request, over none's", "", Fixed(per_request(flrig_with_one, flrig_one, false), 2),
      Fixed(per_request(flrig_with_many, flrig_many, false), 2));
  std::printf("\n  write to wire (a client's F to its 0A command in mpsim's log), over %zu writes:\n",
              to_wire.size());
  std::printf("    median %s, 90th percentile %s, largest %s; answered RPRT 0: %zu of %zu, median %s\n",
              Fixed(Quantile(to_wire, 0.5) / 1000, 1, " ms").c_str(),
              Fixed(Quantile(to_wire, 0.9) / 1000, 1, " ms").c_str(),
              Fixed(Quantile(to_wire, 1) / 1000, 1, " ms").c_str(), writes_ok, sent.size(),
              Fixed(Quantile(answers, 0.5) / 1000, 3, " ms").c_str());
  std::printf(
      "\n  Reads: every client sends %s in turn %g times a second, each answer awaited.\n"
      "  The floor is a process that only answers, asked as the door was: one epoll wait for all its\n"
      "  sockets, one recv and one send a request; what a door a request costs at the least here.\n"
      "  The write's time ends when mpsim has the command's last byte (the UART paces its five bytes).\n"
      "  Console exit code: %s. Load average before: %s, after: %s (%u processors)\n",
      command_list.c_str(), rate, console_code ? std::to_string(*console_code).c_str() : "killed",
      load_before.c_str(), load_after.c_str(), std::thread::hardware_concurrency());
  if (!keep) std::system(("rm -rf '" + work + "'").c_str());
  return 0;
}
