// mpsim: a simulated FT-1000MP on a pseudo-terminal or a serial device.

#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host_clock.h"
#include "host/serial/endpoint_loop.h"
#include "host/serial/pty_endpoint.h"
#include "radio/ft1000mp_model.h"
#include "radio/radio_log.h"
#include "radio/state_settings.h"

namespace {

constexpr uint64_t kLineByteUs = 2'292;  // 11 bits at 4800 baud

host::EndpointLoop* g_loop = nullptr;  // set while the stop signals are let through

void on_stop_signal(int) {
  const int saved = errno;
  if (g_loop) g_loop->stop();
  errno = saved;
}

// For as long as it lives, the stop signals (blocked before) are let through and stop the loop.
class StopSignalsEnd {
 public:
  StopSignalsEnd(host::EndpointLoop& loop, const sigset_t& signals) : signals_(signals) {
    g_loop = &loop;
    sigprocmask(SIG_UNBLOCK, &signals_, nullptr);
  }
  ~StopSignalsEnd() {
    sigprocmask(SIG_BLOCK, &signals_, nullptr);
    g_loop = nullptr;
  }
  StopSignalsEnd(const StopSignalsEnd&) = delete;
  StopSignalsEnd& operator=(const StopSignalsEnd&) = delete;

 private:
  sigset_t signals_;
};

struct Options {
  std::vector<std::pair<std::string, std::string>> settings;  // in the order given; "" = state file
  radio::Timing timing;
  bool paced = true;
  uint64_t seed = 1;
  radio::Faults faults;
  std::string device, link, log;
  bool help = false;
};

uint64_t number(const std::string& text, int64_t lo, int64_t hi) {
  return static_cast<uint64_t>(radio::parse_number(text, lo, hi));
}
uint64_t ms(const std::string& text) { return number(text, 0, 86'400'000) * 1000; }

struct Option {
  const char* name;  // nullptr: a heading
  const char* value; // nullptr: takes no value
  const char* help;
  std::function<void(Options&, const std::string&)> apply;
};

const std::vector<Option>& options() {
  static const std::vector<Option> table = {
      {nullptr, nullptr, "Line", nullptr},
      {"--device", "PATH", "open this serial device at 4800 8N2 instead of making a pseudo-terminal",
       [](Options& o, const std::string& v) { o.device = v; }},
      {"--link", "PATH", "keep a symlink here pointing at the pseudo-terminal (as /dev/serial/by-id does)",
       [](Options& o, const std::string& v) { o.link = v; }},
      {nullptr, nullptr, "State (applied in the order given)", nullptr},
      {"--state", "FILE", "settings from a file: one key=value a line, keys as below with '_' (vfo_a_hz=7074000)",
       [](Options& o, const std::string& v) { o.settings.emplace_back("", v); }},
      {"--meter", "CODE=VALUE", "a meter reading, code in hex: --meter F1=128",
       [](Options& o, const std::string& v) {
         const auto eq = v.find('=');
         if (eq == std::string::npos) throw std::invalid_argument("--meter takes CODE=VALUE");
         o.settings.emplace_back("meter_" + v.substr(0, eq), v.substr(eq + 1));
       }},
      // The other state options are generated from the settings (see below).
      {nullptr, nullptr, "Timing", nullptr},
      {"--latency-ms", "MS", "processing time before each reply (default 10)",
       [](Options& o, const std::string& v) { o.timing.latency_us = ms(v); }},
      {"--no-pacing", nullptr, "send reply bytes at once instead of at the line rate (2.3 ms a byte)",
       [](Options& o, const std::string&) { o.paced = false; }},
      {"--keep-partial", nullptr,
       "never drop a partial command, however long the pause (by default it goes after 1 s without a byte)",
       [](Options& o, const std::string&) { o.timing.partial_timeout_us = radio::kKeepPartial; }},
      {"--seed", "N", "seed of the living S-meter and the garbage bursts (default 1)",
       [](Options& o, const std::string& v) { o.seed = number(v, 0, INT64_MAX); }},
      {nullptr, nullptr, "Faults (reply faults hit every reply, or every N-th with --fault-every)", nullptr},
      {"--mute", nullptr, "send no reply", [](Options& o, const std::string&) { o.faults.mute = true; }},
      {"--answer-first", "K", "send only the first K bytes of a reply",
       [](Options& o, const std::string& v) { o.faults.answer_first = number(v, 0, 255); }},
      {"--stray-before", "HEX", "send these bytes ahead of a reply: --stray-before 55,AA",
       [](Options& o, const std::string& v) { o.faults.stray_before = radio::parse_hex_bytes(v); }},
      {"--stray-after", "HEX", "send these bytes behind a reply",
       [](Options& o, const std::string& v) { o.faults.stray_after = radio::parse_hex_bytes(v); }},
      {"--late-ms", "MS", "answer this much later than the latency",
       [](Options& o, const std::string& v) { o.faults.late_us = ms(v); }},
      {"--fault-every", "N", "the reply faults above hit only every N-th reply (default 1)",
       [](Options& o, const std::string& v) { o.faults.every = static_cast<uint32_t>(number(v, 1, 1'000'000)); }},
      {"--fault-cmd", "HEX", "the reply faults above hit only the replies to this command: --fault-cmd 00,00,00,01,FA",
       [](Options& o, const std::string& v) {
         const std::vector<uint8_t> bytes = radio::parse_hex_bytes(v);
         if (bytes.size() != 5) throw std::invalid_argument("--fault-cmd takes the five bytes of a command");
         o.faults.only_command = radio::CommandBytes{};
         std::copy(bytes.begin(), bytes.end(), o.faults.only_command->begin());
       }},
      {"--drop-every", "N", "lose every N-th reply byte on the line",
       [](Options& o, const std::string& v) { o.faults.drop_every = static_cast<uint32_t>(number(v, 1, 1'000'000)); }},
      {"--garbage-ms", "MS", "send bursts of random bytes at random moments, MS apart on average",
       [](Options& o, const std::string& v) { o.faults.garbage_mean_us = ms(v); }},
      {"--garbage-max", "N", "longest garbage burst in bytes (default 8)",
       [](Options& o, const std::string& v) { o.faults.garbage_max_bytes = static_cast<uint32_t>(number(v, 1, 4096)); }},
      {"--away-every-ms", "MS", "go away this often (a pseudo-terminal closes, and returns under a new path",
       [](Options& o, const std::string& v) { o.faults.away_every_us = ms(v); }},
      {"--away-for-ms", "MS", "  that --link follows; a device only falls silent), for this long each time",
       [](Options& o, const std::string& v) { o.faults.away_for_us = ms(v); }},
      {"--echo", nullptr, "put every byte received back on the line at once, as a one-wire interface does",
       [](Options& o, const std::string&) { o.faults.echo = true; }},
      {nullptr, nullptr, "Log", nullptr},
      {"--log", "FILE", "write the log here instead of to stderr", [](Options& o, const std::string& v) { o.log = v; }},
      {"--help", nullptr, "this text", [](Options& o, const std::string&) { o.help = true; }},
  };
  return table;
}

// "vfo_a_hz" as "--vfo-a-hz".
std::string option_name(std::string_view key) {
  std::string name = "--";
  for (char c : key) name += c == '_' ? '-' : c;
  return name;
}

void print_option(const char* name, const char* value, const char* help) {
  std::string left = std::string("  ") + name + (value ? std::string(" ") + value : "");
  left.resize(std::max<size_t>(left.size() + 1, 26), ' ');
  std::printf("%s%s\n", left.c_str(), help);
}

void print_help() {
  std::printf(
      "Usage: mpsim [OPTION]...\n"
      "A simulated FT-1000MP transceiver for CAT software. It makes a pseudo-terminal, prints its\n"
      "path on the first line of standard output, and answers there as the radio would at 4800 baud,\n"
      "8N2: status update (00 00 00 03 10: both VFO records), operating data (00 00 00 02 10), read\n"
      "meter (CODE 00 00 00 F7), read flags (00 00 00 01 FA; with 00 instead of 01: three flag bytes\n"
      "and the radio ID 03 93), pacing (00 00 00 N 0E), set VFO-A / VFO-B frequency (4 BCD bytes, 0A /\n"
      "8A; 100 kHz to 30 MHz, anything else is ignored as the radio would), the message and\n"
      "contest-number functions (00 CODE 01 1B 70), PTT (00 00 00 01 0F on, 00 0F off), split\n"
      "(00 00 00 01 01 on, 00 01 off) and VFO-A's mode (00 00 00 MM 0C). Other commands get no answer.\n"
      "Commands are framed by count alone, five bytes each; a partial command that sees no further\n"
      "byte for a second is dropped (unless --keep-partial), so that one lost byte costs one command,\n"
      "not every one after it.\n"
      "The device may be closed and opened again by clients as often as they like. Every command\n"
      "received and every reply sent is logged, one line each: seconds since start, rx/tx, the hex\n"
      "bytes, and what they mean. SIGINT or SIGTERM end mpsim; the link is removed.\n");
  bool settings_listed = false;
  for (const Option& o : options()) {
    if (!o.name) {
      if (*o.help) std::printf("\n%s:\n", o.help);
      continue;
    }
    print_option(o.name, o.value, o.help);
    if (std::strcmp(o.name, "--meter") == 0 && !settings_listed) {
      settings_listed = true;
      for (const auto& s : radio::setting_list())
        if (s.key.substr(0, 6) != "meter_")
          print_option(option_name(s.key).c_str(), std::string(s.value).c_str(), std::string(s.help).c_str());
    }
  }
  std::printf(
      "\nMeter codes: 00 main S, 01 sub S, 80 PO, 81 ALC, 83 IC, 84 VCC, 85 SWR, 86 MIC, 87 TUN,\n"
      "F1 CW pitch, F5 EDSP contour, F6 EDSP NR, F3 SHIFT, F4 WIDTH. The main S-meter wanders a\n"
      "little from read to read (--s-meter-jitter 0 holds it still).\n"
      "For fast tests: --latency-ms 0 --no-pacing.\n");
}

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    const auto& table = options();
    const auto it = std::find_if(table.begin(), table.end(), [&](const Option& x) { return x.name && arg == x.name; });
    if (it != table.end()) {
      it->apply(o, it->value ? value() : std::string());
      continue;
    }
    bool is_setting = false;
    for (const auto& s : radio::setting_list())
      if (s.key.substr(0, 6) != "meter_" && arg == option_name(s.key)) {
        o.settings.emplace_back(std::string(s.key), value());
        is_setting = true;
      }
    if (!is_setting) throw std::invalid_argument("unknown option " + arg);
  }
  return o;
}

// The simulated radio as the loop's peer.
class RadioPeer final : public host::EndpointPeer {
 public:
  explicit RadioPeer(radio::Ft1000mpModel& model) : model_(model) {}
  void on_byte(uint8_t byte, uint64_t now_us) override { model_.on_byte(byte, now_us); }
  std::optional<uint8_t> take_output(uint64_t now_us) override { return model_.take_output(now_us); }
  uint64_t next_output_us() const override { return model_.next_output_us(); }
  bool present(uint64_t now_us) const override { return model_.present(now_us); }
  uint64_t next_presence_change_us(uint64_t now_us) const override { return model_.next_presence_change_us(now_us); }
  void clear_line() override { model_.clear_line(); }

 private:
  radio::Ft1000mpModel& model_;
};

void set_up(radio::Ft1000mpModel& model, const Options& o) {
  for (const auto& [key, value] : o.settings) {
    if (key.empty()) radio::load_state_file(model.state(), value);
    else radio::apply_setting(model.state(), key, value);
  }
  radio::Timing timing = o.timing;
  timing.byte_time_us = o.paced ? kLineByteUs : 0;
  model.set_timing(timing);
  model.set_faults(o.faults);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = parse(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mpsim: %s (try --help)\n", e.what());
    return 2;
  }
  if (options.help) {
    print_help();
    return 0;
  }
  std::FILE* log = stderr;
  if (!options.log.empty() && !(log = std::fopen(options.log.c_str(), "w"))) {
    std::fprintf(stderr, "mpsim: %s: %s\n", options.log.c_str(), std::strerror(errno));
    return 2;
  }

  host::HostClock clock;
  const uint64_t origin_us = clock.now_us();
  const auto log_line = [&](const radio::LogEvent& e) {
    std::fprintf(log, "%s\n", radio::format_log_line(e, origin_us).c_str());
    std::fflush(log);
  };
  radio::Ft1000mpModel model(options.seed);
  try {
    set_up(model, options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mpsim: %s (try --help)\n", e.what());
    return 2;
  }
  model.set_log(log_line);

  // The stop signals wait until the loop is there to take them, so that none ends mpsim with
  // its link left behind. SA_RESTART: a signal does not fail the loop's reads and writes.
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigset_t stops;
  sigemptyset(&stops);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(s, &action, nullptr);
    sigaddset(&stops, s);
  }
  sigprocmask(SIG_BLOCK, &stops, nullptr);
  signal(SIGPIPE, SIG_IGN);

  try {
    RadioPeer peer(model);
    host::EndpointLoop loop(options.device.empty() ? host::PtyEndpoint::pseudo_terminal(options.link)
                                                   : host::PtyEndpoint::serial_device(options.device),
                            peer, clock,
                            {[](const std::string& path) {
                               std::printf("%s\n", path.c_str());
                               std::fflush(stdout);
                             },
                             [&](const std::string& text) {
                               log_line({clock.now_us(), radio::LogEvent::Kind::Note, {}, text});
                             }});
    model.start(origin_us);
    const StopSignalsEnd stop_signals(loop, stops);
    loop.run();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mpsim: %s\n", e.what());
    return 1;
  }
}
