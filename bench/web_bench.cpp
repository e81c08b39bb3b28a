// Browser-view figures from one run: mpconsole under its own Xvfb against mpsim (paced, latency 0),
// its web view on a free loopback port, watched by no viewer, one and twenty. The viewers are played
// here, each a WebSocket client on a thread of its own that offers permessage-deflate as a browser
// does (unless --deflate no) and reads everything. Processor time comes from /proc, the bytes on the wire
// from what each viewer's socket read (the TCP payload, frames and compression included), the time from a
// main S-meter reply's last byte (mpsim's log) to the first picture message after it that changes that
// meter's bar in the viewer's copy of the picture. Starts and ends all it starts, by pid; prints
// figures and asserts nothing.
//
//   web_bench [--seconds N] [--viewers N] [--deflate no] [--console PATH] [--mpsim PATH] [--keep yes]
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "panels/meter_rows.h"
#include "picture_frame.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

constexpr double kMpsimByteUs = 2292.0;       // mpsim's pace for reply bytes
constexpr double kLatencyWindowUs = 200'000;  // a change later than this shows another reply
const std::vector<int> kReadMainSMeter = {0x00, 0x00, 0x00, 0x00, 0xF7};
const std::vector<int> kStatusUpdate = {0x00, 0x00, 0x00, 0x03, 0x10};

// The main S-meter's bar: its row's y less and plus 5, from the bar's start to the end of its area.
constexpr Area kSMeterBar = {panels::kMeterBarStartX, panels::MeterRowTable[0].y - 5,
                             panels::kMeterBarAreaEndX, panels::MeterRowTable[0].y + 5};
static_assert(panels::MeterRowTable[0].code == cat::kMainSMeter);

// A socket that counts what it reads: the TCP payload the server sent.
class CountingSocket {
 public:
  using executor_type = tcp::socket::executor_type;
  CountingSocket(net::io_context& io, std::atomic<uint64_t>& received) : socket_(io), received_(received) {}
  executor_type get_executor() noexcept { return socket_.get_executor(); }
  tcp::socket& socket() { return socket_; }
  template <class Buffers>
  size_t read_some(const Buffers& buffers) {
    return count(socket_.read_some(buffers));
  }
  template <class Buffers>
  size_t read_some(const Buffers& buffers, beast::error_code& ec) {
    return count(socket_.read_some(buffers, ec));
  }
  template <class Buffers>
  size_t write_some(const Buffers& buffers) {
    return socket_.write_some(buffers);
  }
  template <class Buffers>
  size_t write_some(const Buffers& buffers, beast::error_code& ec) {
    return socket_.write_some(buffers, ec);
  }

 private:
  size_t count(size_t n) {
    received_ += n;
    return n;
  }
  tcp::socket socket_;
  std::atomic<uint64_t>& received_;
};

void teardown(beast::role_type role, CountingSocket& s, beast::error_code& ec) {
  websocket::teardown(role, s.socket(), ec);
}

// One viewer. The counters are read while it runs; the rest once its thread has ended.
struct Viewer {
  std::atomic<uint64_t> wire_bytes{0}, payload_bytes{0}, pictures{0}, texts{0}, broken{0};
  std::atomic<bool> ready{false}, stop{false}, done{false};
  std::atomic<int> fd{-1};
  bool deflate = false;      // the server took the offer; set before `ready`
  uint64_t first_bytes = 0;  // the hello and the whole picture, on the wire; set before `ready`
  std::string error;
  std::vector<double> bar_changes_us;  // when a picture message changed the main S-meter's bar
  std::thread thread;
};

// The first number after `"key":` in a JSON text; `otherwise` when there is none.
int JsonInt(std::string_view text, std::string_view key, int otherwise) {
  const std::string quoted = "\"" + std::string(key) + "\":";
  const size_t at = text.find(quoted);
  if (at == std::string_view::npos) return otherwise;
  return std::atoi(std::string(text.substr(at + quoted.size(), 12)).c_str());
}

// Connects, offers permessage-deflate with the page's own Host and Origin, and reads every message
// until told to stop.
void Watch(Viewer& v, uint16_t port, bool deflate) {
  try {
    net::io_context io;
    websocket::stream<CountingSocket> ws(io, v.wire_bytes);
    tcp::socket& socket = ws.next_layer().socket();
    socket.connect({net::ip::make_address("127.0.0.1"), port});
    socket.set_option(tcp::no_delay(true));
    v.fd = socket.native_handle();
    websocket::permessage_deflate offer;
    offer.client_enable = deflate;
    ws.set_option(offer);
    const std::string host = "127.0.0.1:" + std::to_string(port);
    ws.set_option(websocket::stream_base::decorator(
        [&](websocket::request_type& request) { request.set(http::field::origin, "http://" + host); }));
    websocket::response_type response;
    ws.handshake(response, host, "/ws");
    v.deflate =
        response[http::field::sec_websocket_extensions].find("permessage-deflate") != std::string::npos;
    std::optional<PictureFrame> frame;
    beast::flat_buffer buffer;
    while (!v.stop) {
      ws.read(buffer);
      const double at = NowUs();
      const std::string_view message(static_cast<const char*>(buffer.data().data()), buffer.size());
      v.payload_bytes += message.size();
      if (ws.got_text()) {
        ++v.texts;
        if (!frame && message.find("\"hello\"") != std::string_view::npos)
          frame.emplace(JsonInt(message, "width", 800), JsonInt(message, "height", 600));
      } else {
        ++v.pictures;
        const PictureFrame::Applied applied =
            frame ? frame->apply(message, kSMeterBar) : PictureFrame::Applied{};
        v.broken += !applied.ok;
        if (v.ready && applied.changed_watch) v.bar_changes_us.push_back(at);
        if (!v.ready && frame) {
          v.first_bytes = v.wire_bytes;
          v.ready = true;
        }
      }
      buffer.consume(buffer.size());
    }
    ws.close(websocket::close_code::normal);
  } catch (const std::exception& e) {
    if (!v.stop) v.error = e.what();
  }
  v.done = true;
}

// Stops the viewers: each closes after its next message; one that does not within the limit has
// its socket shut down under it.
void StopAll(std::vector<std::unique_ptr<Viewer>>& viewers) {
  for (auto& v : viewers) v->stop = true;
  const double limit = NowUs() + 3e6;
  for (auto& v : viewers) {
    while (!v->done && NowUs() < limit) Sleep(0.01);
    if (!v->done && v->fd >= 0) shutdown(v->fd, SHUT_RDWR);
    v->thread.join();
  }
}

// Processor time of a process's main flow (the thread whose id is the pid) in ns.
double MainCpuNs(pid_t pid) {
  const std::string id = std::to_string(pid);
  std::istringstream in(ReadFile("/proc/" + id + "/task/" + id + "/schedstat"));
  double ns = 0;
  in >> ns;
  return ns;
}

// A window of the console's life: its share of a core (all threads and the main flow's), its
// wakes, and what each viewer got.
struct Phase {
  double start_us = 0, end_us = 0, cpu_percent = NAN, main_cpu_percent = NAN, wakes = NAN;
  size_t viewers = 0;
  double wire = 0, payload = 0, pictures = 0, texts = 0;  // a second, a viewer on average
  double seconds() const { return (end_us - start_us) / 1e6; }
};

Phase Measure(pid_t console, const std::vector<std::unique_ptr<Viewer>>& viewers, double seconds) {
  struct Counts {
    double wire = 0, payload = 0, pictures = 0, texts = 0;
  };
  auto counts = [&] {
    Counts c;
    for (const auto& v : viewers) {
      c.wire += static_cast<double>(v->wire_bytes.load());
      c.payload += static_cast<double>(v->payload_bytes.load());
      c.pictures += static_cast<double>(v->pictures.load());
      c.texts += static_cast<double>(v->texts.load());
    }
    return c;
  };
  Phase p;
  p.viewers = viewers.size();
  const Counts c0 = counts();
  const double cpu0 = CpuNs(console), main0 = MainCpuNs(console);
  const Sleeps sleeps0 = SleepCount(console);
  p.start_us = NowUs();
  Sleep(seconds);
  p.end_us = NowUs();
  const double cpu1 = CpuNs(console), main1 = MainCpuNs(console);
  const Sleeps sleeps1 = SleepCount(console);
  const Counts c1 = counts();
  p.cpu_percent = 100.0 * (cpu1 - cpu0) / ((p.end_us - p.start_us) * 1000.0);
  p.main_cpu_percent = 100.0 * (main1 - main0) / ((p.end_us - p.start_us) * 1000.0);
  p.wakes = (sleeps1.main + sleeps1.others - sleeps0.main - sleeps0.others) / p.seconds();
  if (!viewers.empty()) {
    const double per = p.seconds() * static_cast<double>(viewers.size());
    p.wire = (c1.wire - c0.wire) / per;
    p.payload = (c1.payload - c0.payload) / per;
    p.pictures = (c1.pictures - c0.pictures) / per;
    p.texts = (c1.texts - c0.texts) / per;
  }
  return p;
}

// From each main S-meter reply's last byte in the window to the viewer's first change of the bar
// after it; replies with no change within kLatencyWindowUs are counted apart.
struct Latencies {
  std::vector<double> us;
  size_t unchanged = 0;
};

Latencies ReplyToViewer(const std::vector<LogLine>& log, double origin_us, const Phase& phase,
                        const std::vector<double>& changes_us) {
  Latencies out;
  for (size_t i = 0; i + 1 < log.size(); ++i) {
    if (!Is(log[i], "rx", kReadMainSMeter) || log[i + 1].kind != "tx") continue;
    const double last_byte =
        origin_us + log[i + 1].us + static_cast<double>(log[i + 1].bytes.size()) * kMpsimByteUs;
    if (last_byte < phase.start_us || last_byte > phase.end_us) continue;
    const auto seen = std::lower_bound(changes_us.begin(), changes_us.end(), last_byte);
    if (seen == changes_us.end() || *seen - last_byte > kLatencyWindowUs) {
      ++out.unchanged;
    } else {
      out.us.push_back(*seen - last_byte);
    }
  }
  return out;
}

// Starts viewers until there are `count`; false when one failed or was not ready within the limit.
bool Grow(std::vector<std::unique_ptr<Viewer>>& viewers, size_t count, uint16_t port, bool deflate) {
  while (viewers.size() < count) {
    viewers.push_back(std::make_unique<Viewer>());
    Viewer& v = *viewers.back();
    v.thread = std::thread([&v, port, deflate] { Watch(v, port, deflate); });
  }
  const double limit = NowUs() + 15e6;
  for (auto& v : viewers) {
    while (!v->ready && !v->done && NowUs() < limit) Sleep(0.01);
    if (!v->ready) return false;
  }
  return true;
}

// A console on an mpsim of its own, its port question answered through standard input and the
// rig-control servers off, so that a bench beside it keeps their ports; monitoring once mpsim
// has seen a few status updates. Its output in work/NAME.out and NAME.err, mpsim's log in NAME.log.
struct Run {
  Mpsim mpsim;
  pid_t console;
  std::string log_path;
  double origin_us;  // mpsim's log times placed on ours
};

std::optional<Run> StartRun(Children& children, const CommonOptions& common, const std::string& display,
                            const std::string& work, const std::string& name,
                            const std::vector<std::string>& options) {
  const std::string log_path = work + "/" + name + ".log";
  const std::optional<Mpsim> mpsim = StartMpsim(children, common.mpsim_bin, "0", log_path);
  if (!mpsim) {
    std::fprintf(stderr, "web_bench: mpsim did not start\n");
    return std::nullopt;
  }
  const std::vector<LogLine> first = ReadLog(log_path);
  const double origin_us = mpsim->seen_us - (first.empty() ? 0 : first.front().us);
  int keys[2];
  if (pipe(keys) != 0) return std::nullopt;
  const std::string out = work + "/" + name + ".out", err = work + "/" + name + ".err";
  const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> argv = {common.console_bin, "--no-rigctld", "--no-flrig"};
  argv.insert(argv.end(), options.begin(), options.end());
  const pid_t console = children.Start({argv,
                                        {"DISPLAY=:" + display, "SDL_VIDEODRIVER=x11",
                                         "SDL_AUDIODRIVER=dummy", "MPCONSOLE_COM1=" + mpsim->pty},
                                        keys[0],
                                        out_fd,
                                        err_fd});
  close(keys[0]);
  for (int fd : {out_fd, err_fd})
    if (fd >= 0) close(fd);
  const double question_limit = NowUs() + 10e6;
  while (ReadFile(out).find("WHICH COMMUNICATION PORT") == std::string::npos && NowUs() < question_limit)
    Sleep(0.05);
  const bool answered = write(keys[1], "1", 1) == 1;  // the pipe stays open: its end would be a key
  size_t updates = 0;
  for (const double limit = NowUs() + 30e6; answered && updates < 3 && NowUs() < limit; Sleep(0.2)) {
    const std::vector<LogLine> log = ReadLog(log_path);
    updates = static_cast<size_t>(
        std::count_if(log.begin(), log.end(), [](const LogLine& l) { return Is(l, "rx", kStatusUpdate); }));
  }
  if (updates < 3) {
    std::fprintf(stderr, "web_bench: the console is not monitoring (%s)\n", err.c_str());
    return std::nullopt;
  }
  return Run{*mpsim, console, log_path, origin_us};
}

// From one status update to the next, both inside the window: the console's passes.
std::vector<double> PassTimes(const Run& run, const Phase& phase) {
  std::vector<double> updates, passes;
  for (const LogLine& l : ReadLog(run.log_path)) {
    const double at = run.origin_us + l.us;
    if (Is(l, "rx", kStatusUpdate) && at >= phase.start_us && at <= phase.end_us) updates.push_back(at);
  }
  for (size_t i = 1; i < updates.size(); ++i) passes.push_back(updates[i] - updates[i - 1]);
  return passes;
}

std::string Kb(double bytes) {
  return Fixed(bytes / 1000, 2, " kB");
}

}  // namespace

int main(int argc, char** argv) {
  CommonOptions common{MPCONSOLE_BIN, MPSIM_BIN};
  common.seconds = 30;
  size_t many = 20;
  bool deflate = true, known = true;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--viewers") {
      many = static_cast<size_t>(std::max(0, std::atoi(argv[i + 1])));
    } else if (std::string(argv[i]) == "--deflate") {
      deflate = std::string(argv[i + 1]) != "no";
    } else {
      known = common.take(argv[i], argv[i + 1]) && known;
    }
  }
  const double seconds = common.seconds;
  if (argc % 2 == 0 || !known || seconds <= 0 || many < 2) {
    std::fprintf(stderr,
                 "usage: web_bench [--seconds N] [--viewers N] [--deflate no] [--console PATH] [--mpsim "
                 "PATH] [--keep yes]\n");
    return 2;
  }
  const std::string work = MakeWorkDir("web-bench");
  if (work.empty()) return 2;
  const std::string load_before = LoadAverage();
  std::printf(
      "web_bench: %s against mpsim (paced, latency 0), its web view on a free loopback port, %g s windows; "
      "work files in %s\n",
      common.console_bin.c_str(), seconds, work.c_str());
  std::fflush(stdout);
  signal(SIGPIPE, SIG_IGN);

  Children children;
  const std::optional<std::string> display_number = StartXvfb(children, work, "web_bench");
  if (!display_number) return 1;
  // The console without its web view first, for what the door costs with no viewer.
  const std::optional<Run> plain = StartRun(children, common, *display_number, work, "no-web", {"--no-web"});
  if (!plain) return 1;
  const Phase no_web = Measure(plain->console, {}, seconds);
  children.End(plain->console);
  children.End(plain->mpsim.pid);

  const std::optional<Run> run =
      StartRun(children, common, *display_number, work, "web", {"--web", "127.0.0.1:0"});
  if (!run) return 1;
  const pid_t console = run->console;
  // The port it bound, from "mpconsole: web view on http://ADDR:PORT/".
  const std::string kBound = "mpconsole: web view on http://";
  const std::string err = ReadFile(work + "/web.err");
  const size_t at = err.find(kBound);
  const size_t slash = at == std::string::npos ? at : err.find('/', at + kBound.size());
  const size_t colon = slash == std::string::npos ? slash : err.rfind(':', slash);
  const uint16_t port =
      colon == std::string::npos
          ? 0
          : static_cast<uint16_t>(std::atoi(err.substr(colon + 1, slash - colon - 1).c_str()));
  if (port == 0) {
    std::fprintf(stderr, "web_bench: the console did not say where its web view is (%s/web.err)\n",
                 work.c_str());
    return 1;
  }
  std::printf("  mpconsole is pid %d on port %u, mpsim pid %d\n", console, port, run->mpsim.pid);
  std::fflush(stdout);

  std::vector<std::unique_ptr<Viewer>> viewers;
  const Phase none = Measure(console, viewers, seconds);
  bool grown = Grow(viewers, 1, port, deflate);
  Sleep(1);  // past the first picture
  const Phase one = grown ? Measure(console, viewers, seconds) : Phase{};
  grown = grown && Grow(viewers, many, port, deflate);
  Sleep(1);
  const Phase all = grown ? Measure(console, viewers, seconds) : Phase{};
  StopAll(viewers);
  Sleep(1);
  const Phase after = grown ? Measure(console, {}, seconds) : Phase{};

  const std::optional<int> console_code = children.End(console);
  children.End(run->mpsim.pid);
  const std::string load_after = LoadAverage();

  std::string errors;
  uint64_t broken = 0;
  for (const auto& v : viewers) {
    broken += v->broken;
    if (!v->error.empty() && errors.find(v->error) == std::string::npos) errors += "; " + v->error;
  }
  const std::vector<LogLine> log = ReadLog(run->log_path);
  const std::vector<double> no_changes;
  const std::vector<double>& changes = viewers.empty() ? no_changes : viewers.front()->bar_changes_us;
  const Latencies to_one = ReplyToViewer(log, run->origin_us, one, changes);
  const Latencies to_many = ReplyToViewer(log, run->origin_us, all, changes);

  const double base =
      std::isnan(after.cpu_percent) ? none.cpu_percent : (none.cpu_percent + after.cpu_percent) / 2;
  const std::string many_label = std::to_string(many) + " viewers";
  auto row = [](const char* what, const std::string& off, const std::string& a, const std::string& b,
                const std::string& c, const std::string& goal) {
    std::printf("  %-44s %-11s %-11s %-11s %-11s %s\n", what, off.c_str(), a.c_str(), b.c_str(), c.c_str(),
                goal.c_str());
  };
  auto ms = [](const Latencies& l, double q) { return Fixed(Quantile(l.us, q) / 1000, 1, " ms"); };
  auto cpu = [](double percent) { return Fixed(percent, 2, " %"); };
  auto timed = [](const Latencies& l) {
    return std::to_string(l.us.size()) + " / " + std::to_string(l.unchanged);
  };
  std::printf("\n");
  row("", "--no-web", "no viewer", "1 viewer", many_label, "goal");
  row("CPU of mpconsole (% of a core)", cpu(no_web.cpu_percent), cpu(none.cpu_percent), cpu(one.cpu_percent),
      cpu(all.cpu_percent), "");
  row("  added over no viewer (before and after)", "", "", cpu(one.cpu_percent - base),
      cpu(all.cpu_percent - base), "<= 0.3 % (1), <= 2 % (20)");
  row("  added over --no-web", "", cpu(base - no_web.cpu_percent), cpu(one.cpu_percent - no_web.cpu_percent),
      cpu(all.cpu_percent - no_web.cpu_percent), "");
  row("  no viewer again, after the viewers left", "", cpu(after.cpu_percent), "", "", "");
  row("  of it the main flow's", cpu(no_web.main_cpu_percent), cpu(none.main_cpu_percent),
      cpu(one.main_cpu_percent), cpu(all.main_cpu_percent), "");
  row("wakes a second (all threads)", Fixed(no_web.wakes, 0), Fixed(none.wakes, 0), Fixed(one.wakes, 0),
      Fixed(all.wakes, 0), "");
  auto pass = [](const Run& r, const Phase& p) {
    return Fixed(Quantile(PassTimes(r, p), 0.5) / 1000, 1, " ms");
  };
  row("console pass time, median", pass(*plain, no_web), pass(*run, none), pass(*run, one), pass(*run, all),
      "");
  row("bytes a second to a viewer, on the wire", "", "", Kb(one.wire), Kb(all.wire), "<= 10 kB");
  row("  the messages inflated", "", "", Kb(one.payload), Kb(all.payload), "");
  row("picture messages a second to a viewer", "", "", Fixed(one.pictures, 1), Fixed(all.pictures, 1),
      "<= 25");
  row("  text messages (notices, points)", "", "", Fixed(one.texts, 1), Fixed(all.texts, 1), "");
  row("  wire bytes a picture message, about", "", "", Fixed(one.wire / one.pictures, 0),
      Fixed(all.wire / all.pictures, 0), "");
  row("reply's last byte to the viewer, median", "", "", ms(to_one, 0.5), ms(to_many, 0.5), "<= 60 ms");
  row("  99th percentile", "", "", ms(to_one, 0.99), ms(to_many, 0.99), "");
  row("  largest", "", "", ms(to_one, 1), ms(to_many, 1), "");
  row("  S-meter replies timed / with no change", "", "", timed(to_one), timed(to_many), "");
  const Viewer* front = viewers.empty() ? nullptr : viewers.front().get();
  std::printf(
      "\n  permessage-deflate: %s. The hello and the first picture: %s on the wire.\n"
      "  Bytes on the wire are what a viewer's socket read (WebSocket frames, after compression); the\n"
      "  added CPU is over the mean of the windows with no viewer before and after; --no-web is another\n"
      "  console on an mpsim of its own, measured first. A reply's last byte is mpsim's log time of the\n"
      "  reply and its bytes at %.0f us each; the change is the first picture message that alters the\n"
      "  main S-meter's bar (x %d..%d, y %d..%d) in the first viewer's picture.\n",
      !deflate                            ? "not offered (--deflate no)"
      : front == nullptr || !front->ready ? "no viewer was ready"
      : front->deflate                    ? "offered by the viewers and taken"
                                          : "offered by the viewers, refused",
      front == nullptr ? "n/a" : Kb(static_cast<double>(front->first_bytes)).c_str(), kMpsimByteUs,
      kSMeterBar.left, kSMeterBar.right, kSMeterBar.top, kSMeterBar.bottom);
  std::printf(
      "  Broken picture messages: %llu; viewer errors: %s; viewers ready: %s. Console exit code: %s.\n",
      static_cast<unsigned long long>(broken), errors.empty() ? "none" : errors.c_str() + 2,
      grown ? "all" : "not all (no figures for them)",
      console_code ? std::to_string(*console_code).c_str() : "killed");
  std::printf("  Load average (uptime) before: %s, after: %s (%u processors)\n", load_before.c_str(),
              load_after.c_str(), std::thread::hardware_concurrency());
  if (!common.keep) std::system(("rm -rf '" + work + "'").c_str());
  return grown ? 0 : 1;
}
