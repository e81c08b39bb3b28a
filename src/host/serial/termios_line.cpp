#include "host/serial/termios_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <utility>

#include "host/host_clock.h"
#include "host/serial/open_failure.h"
#include "host/serial/session_terminal.h"

namespace host {

namespace {

// Bytes the UART has not taken yet; beyond this the newest are dropped, as a UART overruns.
constexpr size_t kIncomingLimit = 65536;
constexpr uint64_t kRetryUs = 1'000'000;
// How long a close waits for written bytes to leave: 4800 baud sends 436 bytes a second.
constexpr int kDrainMs = 1000;

}  // namespace

using mp::link::LineStatus;
using Kind = LineStatus::Kind;

TermiosLine::TermiosLine(std::string path, std::string label, mp::link::LineStatusSink report,
                         HostClock* clock)
    : path_(std::move(path)), label_(std::move(label)), report_(std::move(report)), clock_(clock) {}

TermiosLine::~TermiosLine() {
  close();
}

uint64_t TermiosLine::now_us() const {
  if (clock_) return clock_->now_us();
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

int TermiosLine::attach() {
  // A path that came back may now be another program's terminal (a new shell got the
  // pseudo-terminal's number): not even opened, so that its settings stay as they are.
  if (is_session_terminal(path_)) return kSessionTerminal;
  const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return err;
  }
  termios earlier{};
  if (::ioctl(fd, TIOCEXCL) != 0 || tcgetattr(fd, &earlier) != 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  saved_ = earlier;
  fd_ = fd;
  note_device_settings(fd, earlier);
  apply_settings();
  tcflush(fd, TCIFLUSH);  // what came before the program opened the line is not for it
  // A device going away shows up when the line reads, so errors here need no handling.
  host::set_modem_lines(fd, dtr_, rts_);
  if (clock_) clock_->watch_line(fd);
  return 0;
}

void TermiosLine::apply_settings() {
  const SettingsOutcome outcome = set_line_settings(fd_, settings_);
  if (!outcome.taken()) {
    LineStatus refused = status(Kind::kSettingsRefused);
    refused.err = outcome.err;
    refused.asked = outcome.asked;
    refused.held = outcome.held;
    reports_.push_back(std::move(refused));
  }
}

void TermiosLine::detach() {
  if (clock_) clock_->unwatch_line(fd_);
  // Whatever can still be put back is; on a device that has gone, these calls just fail.
  forget_device_settings(fd_);
  tcsetattr(fd_, TCSANOW, &saved_);
  ::ioctl(fd_, TIOCNXCL);
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

LineStatus TermiosLine::status(Kind kind) const {
  LineStatus s;
  s.kind = kind;
  s.label = label_;
  s.path = path_;
  return s;
}

LineStatus TermiosLine::open_error(int err) const {
  return open_failure(err, label_, path_, look_at(path_));
}

void TermiosLine::post_reports() {
  if (reports_.empty()) return;
  std::vector<LineStatus> reports;
  reports.swap(reports_);
  for (const LineStatus& r : reports) report_(r);
}

void TermiosLine::open(const pc::LineSettings& settings, bool dtr, bool rts) {
  close();
  settings_ = settings;
  dtr_ = dtr;
  rts_ = rts;
  const int err = attach();
  lost_ = err != 0;
  retry_at_us_ = now_us() + kRetryUs;
  away_ = {Kind::kBack, 0};
  if (err != 0) {
    const LineStatus failure = open_error(err);
    away_ = {failure.kind, failure.err};
    report_(failure);
  }
  post_reports();
  open_ = err == 0 || worth_retrying(away_.first);
}

void TermiosLine::close() {
  if (!open_) return;
  flush();
  if (fd_ >= 0) {
    drain_output(fd_, kDrainMs);  // with the modem lines still up: some converters live on them
    dtr_ = rts_ = false;
    host::set_modem_lines(fd_, false, false);
    detach();
  }
  lost_ = false;
  reports_.clear();
  received_.clear();
  received_at_ = 0;
  open_ = false;
}

void TermiosLine::configure(const pc::LineSettings& settings) {
  flush();  // what was sent at the old settings leaves at them
  settings_ = settings;
  if (fd_ < 0 || lost_) return;  // applied when the device is back
  apply_settings();
  post_reports();
}

void TermiosLine::set_modem_lines(bool dtr, bool rts) {
  flush();
  dtr_ = dtr;
  rts_ = rts;
  if (fd_ >= 0 && !lost_) host::set_modem_lines(fd_, dtr_, rts_);
}

void TermiosLine::transmit(uint8_t byte) {
  if (fd_ < 0 || lost_) return;  // bytes for a device that is away are lost
  outgoing_.push_back(byte);
}

void TermiosLine::flush() {
  if (outgoing_.empty()) return;
  if (fd_ < 0 || lost_) {
    outgoing_.clear();
    return;
  }
  // What a full output buffer (EAGAIN) does not take is dropped: the line runs no faster than
  // its rate. The buffer keeps its room for the next command.
  ssize_t n = 0;
  do {
    n = ::write(fd_, outgoing_.data(), outgoing_.size());
  } while (n < 0 && errno == EINTR);
  outgoing_.clear();
  if (n < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) detach_lost();
}

std::optional<uint8_t> TermiosLine::receive() {
  if (received_at_ == received_.size()) return std::nullopt;
  const uint8_t byte = received_[received_at_++];
  if (received_at_ == received_.size()) {
    received_.clear();  // taken up: the room stays for the next reply
    received_at_ = 0;
  }
  return byte;
}

void TermiosLine::poll() {
  if (open_) {
    if (lost_) {
      if (now_us() >= retry_at_us_) retry();
    } else {
      read_input();
    }
  }
  post_reports();
}

uint64_t TermiosLine::next_event_us() const {
  return open_ && lost_ ? retry_at_us_ : pc::kNever;
}

bool TermiosLine::connected() const {
  return fd_ >= 0 && !lost_;
}

void TermiosLine::detach_lost() {
  outgoing_.clear();
  detach();
  lost_ = true;
  retry_at_us_ = now_us() + kRetryUs;
  away_ = {Kind::kNoSuchDevice, 0};  // "device lost" says that already
  reports_.push_back(status(Kind::kLost));
}

void TermiosLine::retry() {
  retry_at_us_ = now_us() + kRetryUs;
  const size_t earlier_reports = reports_.size();
  const int err = attach();
  if (err != 0) {
    LineStatus failure = open_error(err);
    if (std::pair(failure.kind, failure.err) != away_) {
      away_ = {failure.kind, failure.err};
      reports_.push_back(std::move(failure));
    }
    return;
  }
  lost_ = false;
  // Before what attach() may have found about the settings, so that that stays on show.
  reports_.insert(reports_.begin() + ptrdiff_t(earlier_reports), status(Kind::kBack));
}

void TermiosLine::read_input() {
  // The clock's wait says when there is something to read; without one, every look reads.
  const short events = clock_ ? clock_->take_line_events(fd_) : short{POLLIN};
  if (events & POLLIN) {
    std::array<uint8_t, 256> buffer{};
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n > 0) {
        received_.erase(received_.begin(), received_.begin() + ptrdiff_t(received_at_));
        received_at_ = 0;
        const size_t room = kIncomingLimit - std::min(kIncomingLimit, received_.size());
        const ssize_t kept = std::min<ssize_t>(n, ssize_t(room));
        received_.insert(received_.end(), buffer.begin(), buffer.begin() + kept);
        if (size_t(n) < buffer.size()) return;  // all there was
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        // A read of 0 is a hang-up: the far end of a pseudo-terminal closed.
        if (n == 0 || errno != EAGAIN) detach_lost();
        return;
      }
    }
  } else if (events & (POLLHUP | POLLERR | POLLNVAL)) {
    detach_lost();
  }
}

}  // namespace host
