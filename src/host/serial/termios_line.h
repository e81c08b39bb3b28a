#pragma once
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/serial/closed_at_exit.h"
#include "host/serial/line_settings.h"
#include "link/line_status.h"
#include "pc/serial_line.h"

namespace host {

class HostClock;

// A serial device or pseudo-terminal behind a UART. Held exclusively while open (TIOCEXCL,
// and the advisory lock other serial programs honour, which binds root too), so no second
// program can interleave bytes on the radio's line. The clock's wait watches the descriptor,
// and poll() reads what has come, in the main flow: no thread of its own, no wake-up but the
// main flow's. A device that goes away (an adapter pulled, the far end of a pseudo-terminal
// gone), or is not there, busy, not allowed or a session's terminal when the line opens, is
// tried again about once a second (poll() does, next_event_us() says when) and gets the
// current settings and modem lines when it opens. Problems are reported as status values
// (what happened, to which path), for the console to word.
// Everything belongs to the main flow; close_all() may also run from std::terminate. Without
// a clock (a line only held open) poll() reads at every call.
class TermiosLine final : public pc::SerialLine {
 public:
  TermiosLine(std::string path, std::string label, mp::link::LineStatusSink report, HostClock* clock);
  ~TermiosLine() override;
  TermiosLine(const TermiosLine&) = delete;
  TermiosLine& operator=(const TermiosLine&) = delete;

  void open(const pc::LineSettings& settings, bool dtr, bool rts) override;
  // Lets what was written leave (a second at most), drops DTR and RTS, puts the device's
  // earlier settings back and closes the descriptor.
  void close() override;
  // True from open() to close() unless the open failed for good (not a serial device); also
  // while the device is away and being tried again.
  bool is_open() const override { return open_; }
  void configure(const pc::LineSettings& settings) override;
  void set_modem_lines(bool dtr, bool rts) override;
  // Holds the byte until flush(): a command leaves in one write, and the device sends its
  // bytes back to back at the line's rate, as the UART would.
  void transmit(uint8_t byte) override;
  void flush() override;
  std::optional<uint8_t> receive() override;
  void poll() override;
  // The next try while the device is away.
  uint64_t next_event_us() const override;

  // True while the device is there (open, not away).
  bool connected() const;
  const std::string& path() const { return path_; }

  // Closes every line that is open. For each end of the program, std::terminate included.
  static void close_all() { ClosedAtExit::close_all(); }

 private:
  // Opens the path and sets the device up; 0, the errno of what failed or kSessionTerminal.
  // Fills fd_ and saved_ on success.
  int attach();
  void detach();  // puts the device back and closes it
  void detach_lost();
  void retry();
  void read_input();
  void apply_settings();
  uint64_t now_us() const;
  mp::link::LineStatus status(mp::link::LineStatus::Kind kind) const;
  mp::link::LineStatus open_error(int err) const;
  void post_reports();

  const std::string path_, label_;
  mp::link::LineStatusSink report_;
  HostClock* clock_;

  bool open_ = false;
  std::vector<uint8_t> received_;  // from received_at_ on, not yet taken by the UART
  size_t received_at_ = 0;
  std::vector<uint8_t> outgoing_;  // transmitted, not yet written

  int fd_ = -1;
  bool lost_ = false;  // device away; tried again once a second
  uint64_t retry_at_us_ = 0;
  // What the last try found (and its errno where that is the story), so that only a change is reported.
  std::pair<mp::link::LineStatus::Kind, int> away_{mp::link::LineStatus::Kind::kBack, 0};
  termios saved_{};
  pc::LineSettings settings_;
  bool dtr_ = false, rts_ = false;
  std::vector<mp::link::LineStatus> reports_;  // to post at the next poll()

  ClosedAtExit closed_at_exit_{*this};  // first to go: no end of the program reaches a half-gone line
};

}  // namespace host
