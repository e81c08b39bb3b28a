// mpsim: a simulated FT-1000MP on a pseudo-terminal or a serial device.

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/host_clock.h"
#include "host/serial/endpoint_loop.h"
#include "host/serial/pty_endpoint.h"
#include "radio/ft1000mp_model.h"
#include "radio/radio_log.h"
#include "radio/sim_options.h"

namespace {

host::EndpointLoop* g_loop = nullptr;  // set while the stop signals are let through

void on_stop_signal(int) {
  // The handler can interrupt code that has just had a call fail and has not yet read errno, so
  // the value is put back whatever stop() does to it.
  const int saved = errno;
  if (g_loop) g_loop->stop();
  errno = saved;
}

// For as long as it lives, the stop signals (blocked before) are let through and stop the loop.
class StopSignalsEnd {
 public:
  StopSignalsEnd(host::EndpointLoop& loop, const sigset_t& signals) : signals_(signals) {
    // The pointer is set before the unblocking because a signal already pending is delivered by
    // sigprocmask itself; the other way round it would find null and be lost.
    g_loop = &loop;
    sigprocmask(SIG_UNBLOCK, &signals_, nullptr);
  }
  ~StopSignalsEnd() {
    // Blocking comes first, so the handler cannot run once the pointer is cleared and the loop is
    // on its way out.
    sigprocmask(SIG_BLOCK, &signals_, nullptr);
    g_loop = nullptr;
  }
  StopSignalsEnd(const StopSignalsEnd&) = delete;
  StopSignalsEnd& operator=(const StopSignalsEnd&) = delete;

 private:
  sigset_t signals_;
};

// The simulated radio as the loop's peer.
class RadioPeer final : public host::EndpointPeer {
 public:
  // Keeps a reference, so the model must outlive the peer; main declares the model first.
  explicit RadioPeer(radio::Ft1000mpModel& model) : model_(model) {}
  void on_byte(uint8_t byte, uint64_t heard_us) override { model_.on_byte(byte, heard_us); }
  uint64_t char_time_us() const override { return model_.timing().byte_time_us; }
  std::optional<uint8_t> take_output(uint64_t now_us) override { return model_.take_output(now_us); }
  uint64_t next_output_us() const override { return model_.next_output_us(); }
  bool present(uint64_t now_us) const override { return model_.present(now_us); }
  uint64_t next_presence_change_us(uint64_t now_us) const override { return model_.next_presence_change_us(now_us); }
  void clear_line() override { model_.clear_line(); }

 private:
  radio::Ft1000mpModel& model_;
};

}  // namespace

// Returns 0 after help or a loop that ended normally, 2 for options or a log file that cannot be
// used, and 1 for an exception once the radio is being set up on its endpoint.
int main(int argc, char** argv) {
  radio::SimOptions options;
  try {
    options = radio::parse_sim_options(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mpsim: %s (try --help)\n", e.what());
    return 2;
  }
  if (options.help) {
    std::fputs(radio::sim_help_text().c_str(), stdout);
    return 0;
  }
  std::FILE* log = stderr;
  // The file is opened only when a path was given, otherwise the log stays on stderr. Mode "w"
  // empties an existing file.
  if (!options.log.empty() && !(log = std::fopen(options.log.c_str(), "w"))) {
    std::fprintf(stderr, "mpsim: %s: %s\n", options.log.c_str(), std::strerror(errno));
    return 2;
  }

  host::HostClock clock;
  // One origin serves both the log's times and model.start, so the two count from the same moment.
  const uint64_t origin_us = clock.now_us();
  const auto log_line = [&](const radio::LogEvent& e) {
    std::fprintf(log, "%s\n", radio::format_log_line(e, origin_us).c_str());
    std::fflush(log);
  };
  radio::Ft1000mpModel model(options.seed);
  try {
    radio::apply_sim_options(model, options);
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
  // With SIGPIPE ignored, writing to a pipe whose reader has gone fails with EPIPE instead of
  // ending the process.
  signal(SIGPIPE, SIG_IGN);

  try {
    RadioPeer peer(model);
    host::EndpointLoop loop(options.device.empty() ? host::PtyEndpoint::pseudo_terminal(options.link)
                                                   : host::PtyEndpoint::serial_device(options.device),
                            peer, clock,
                            {[](const std::string& path) {
                               std::printf("%s\n", path.c_str());
                               // Stdout into a pipe is fully buffered, so without the flush a
                               // program waiting to read the path would not get it while the loop
                               // runs.
                               std::fflush(stdout);
                             },
                             [&](const std::string& text) {
                               log_line({clock.now_us(), radio::LogEvent::Kind::Note, {}, text});
                             }});
    model.start(origin_us);
    // Declared after the loop and so destroyed before it, also when run() throws: the signals are
    // blocked again before the loop it points to goes.
    const StopSignalsEnd stop_signals(loop, stops);
    loop.run();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mpsim: %s\n", e.what());
    return 1;
  }
}
