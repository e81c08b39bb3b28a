#include "host/termios_line.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <utility>

#include "host/host_clock.h"

namespace host {

namespace {

// What the notices strip can show in one piece.
constexpr size_t kNoticeWidth = 48;
// Bytes the main flow has not taken yet; beyond this the newest are dropped, as a UART overruns.
constexpr size_t kIncomingLimit = 65536;
constexpr int kRetryMs = 1000;

struct Rate {
  uint32_t baud;
  speed_t code;
};
constexpr std::array<Rate, 12> kRates = {{{110, B110},
                                          {150, B150},
                                          {300, B300},
                                          {600, B600},
                                          {1200, B1200},
                                          {2400, B2400},
                                          {4800, B4800},
                                          {9600, B9600},
                                          {19200, B19200},
                                          {38400, B38400},
                                          {57600, B57600},
                                          {115200, B115200}}};

speed_t nearest_rate(uint32_t baud) {
  const auto distance = [baud](const Rate& r) { return std::fabs(std::log(double(r.baud) / double(baud))); };
  return std::min_element(kRates.begin(), kRates.end(),
                          [&](const Rate& a, const Rate& b) { return distance(a) < distance(b); })
      ->code;
}

constexpr tcflag_t kDataBits[4] = {CS5, CS6, CS7, CS8};

// By pc::Parity: none, odd, even, mark, space.
constexpr tcflag_t kParityFlags[5] = {0, PARENB | PARODD, PARENB, PARENB | CMSPAR | PARODD, PARENB | CMSPAR};

// The fuller notice where it fits the strip: "COM1: no such device /dev/ttyUSB0",
// else "COM1: no such device".
std::string fit(std::string longer, std::string shorter) {
  return longer.size() <= kNoticeWidth ? std::move(longer) : std::move(shorter);
}

std::string owning_group(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    std::array<char, 1024> buffer{};
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
      return found->gr_name;
  }
  return "dialout";
}

void drain(int event_fd) {
  uint64_t count = 0;
  [[maybe_unused]] ssize_t n = ::read(event_fd, &count, sizeof count);
}

std::vector<TermiosLine*>& registry() {
  static std::vector<TermiosLine*> lines;
  return lines;
}

}  // namespace

void apply_line_settings(termios& t, const pc::LineSettings& settings) {
  cfmakeraw(&t);
  t.c_iflag &= ~tcflag_t(IXOFF | IXANY | INPCK);
  t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD | kDataBits[std::clamp<int>(settings.data_bits, 5, 8) - 5] |
               kParityFlags[static_cast<int>(settings.parity)] | (settings.stop_bits == 2 ? CSTOPB : 0);
  t.c_cc[VMIN] = 1;  // with O_NONBLOCK: no data is EAGAIN, so a read of 0 means hang-up
  t.c_cc[VTIME] = 0;
  if (settings.baud != 0) {
    cfsetispeed(&t, nearest_rate(settings.baud));
    cfsetospeed(&t, nearest_rate(settings.baud));
  }
}

TermiosLine::TermiosLine(std::string path, std::string label, mp::link::Notices& notices, HostClock* clock)
    : path_(std::move(path)), label_(std::move(label)), notices_(notices), clock_(clock) {
  registry().push_back(this);
}

TermiosLine::~TermiosLine() {
  close();
  auto& lines = registry();
  lines.erase(std::remove(lines.begin(), lines.end(), this), lines.end());
}

void TermiosLine::close_all() {
  for (TermiosLine* line : registry()) line->close();
}

int TermiosLine::attach() {
  const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  termios t{};
  if (::ioctl(fd, TIOCEXCL) != 0 || tcgetattr(fd, &t) != 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  const termios earlier = t;
  apply_line_settings(t, settings_);
  if (tcsetattr(fd, TCSANOW, &t) != 0) {
    const int err = errno;
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    return err;
  }
  tcflush(fd, TCIFLUSH);  // what came before the program opened the line is not for it
  saved_ = earlier;
  fd_ = fd;
  apply_modem_lines(fd);
  return 0;
}

void TermiosLine::apply_modem_lines(int fd) const {
  // A pseudo-terminal has no modem lines and says ENOTTY or EINVAL: nothing to do then.
  // A device going away shows up in the reader, so errors here need no handling.
  int raise = (dtr_ ? TIOCM_DTR : 0) | (rts_ ? TIOCM_RTS : 0);
  int drop = (TIOCM_DTR | TIOCM_RTS) & ~raise;
  if (raise) ::ioctl(fd, TIOCMBIS, &raise);
  if (drop) ::ioctl(fd, TIOCMBIC, &drop);
}

void TermiosLine::report_open_error(int err) {
  const std::string head = label_ + ": ";
  std::string notice, detail;
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      notice = fit(head + "no such device " + path_, head + "no such device");
      detail = head + "no such device " + path_ + ". Is the adapter plugged in, and is that its path?";
      break;
    case EACCES:
    case EPERM: {
      const std::string group = owning_group(path_);
      notice = fit(head + "permission denied (" + group + " group)", head + "permission denied");
      detail = head + "permission denied on " + path_ +
               ". The user must be in the group that owns the device, " + group + " (sudo usermod -aG " +
               group + " $USER, then log in again).";
      break;
    }
    case EBUSY:
      notice = head + "device busy";
      detail = head + path_ + " is busy: another program holds it. Close that program first.";
      break;
    case ENOTTY:
    case EINVAL:
      notice = head + "not a serial device";
      detail = head + path_ + " is not a serial device or terminal.";
      break;
    default:
      notice = fit(head + "cannot open (" + std::strerror(err) + ")", head + "cannot open");
      detail = head + "cannot open " + path_ + ": " + std::strerror(err) + ".";
      break;
  }
  notices_.post(notice);
  last_error_ = detail;
}

void TermiosLine::open(const pc::LineSettings& settings, bool dtr, bool rts) {
  close();
  int err = 0;
  {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    dtr_ = dtr;
    rts_ = rts;
    stop_ = lost_ = write_failed_ = false;
    err = attach();
    if (err == 0) {
      wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (wake_fd_ < 0) {
        err = errno;
        tcsetattr(fd_, TCSANOW, &saved_);
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
      }
    }
  }
  if (err != 0) {
    report_open_error(err);
    return;
  }
  last_error_.clear();
  open_ = true;
  thread_ = std::thread(&TermiosLine::reader, this);
}

void TermiosLine::notify_reader() {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

void TermiosLine::stop_reader() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  notify_reader();
  if (!thread_.joinable()) return;
  // std::terminate may run close_all() on the reader itself; it must not wait for itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void TermiosLine::close() {
  if (!open_) return;
  stop_reader();
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) {
    dtr_ = rts_ = false;
    apply_modem_lines(fd_);
    tcsetattr(fd_, TCSANOW, &saved_);
    ::ioctl(fd_, TIOCNXCL);
    ::close(fd_);
    fd_ = -1;
  }
  ::close(wake_fd_);
  wake_fd_ = -1;
  lost_ = write_failed_ = false;
  incoming_.clear();
  reports_.clear();
  received_.clear();
  open_ = false;
}

void TermiosLine::configure(const pc::LineSettings& settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
  termios t{};
  if (fd_ < 0 || lost_ || tcgetattr(fd_, &t) != 0) return;  // applied when the device is back
  apply_line_settings(t, settings_);
  tcsetattr(fd_, TCSANOW, &t);
}

void TermiosLine::set_modem_lines(bool dtr, bool rts) {
  std::lock_guard lock(mutex_);
  dtr_ = dtr;
  rts_ = rts;
  if (fd_ >= 0 && !lost_) apply_modem_lines(fd_);
}

void TermiosLine::transmit(uint8_t byte) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0 || lost_ || write_failed_) return;  // bytes for a device that is away are lost
  // A full output buffer (EAGAIN) drops the byte: the line runs no faster than its rate.
  if (::write(fd_, &byte, 1) < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) {
    write_failed_ = true;
    notify_reader();
  }
}

std::optional<uint8_t> TermiosLine::receive() {
  if (received_.empty()) return std::nullopt;
  const uint8_t byte = received_.front();
  received_.pop_front();
  return byte;
}

void TermiosLine::poll() {
  std::vector<Report> reports;
  {
    std::lock_guard lock(mutex_);
    received_.insert(received_.end(), incoming_.begin(), incoming_.end());
    incoming_.clear();
    reports.swap(reports_);
  }
  for (Report& r : reports) {
    notices_.post(std::move(r.notice));
    last_error_ = std::move(r.detail);
  }
}

bool TermiosLine::connected() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0 && !lost_;
}

void TermiosLine::detach_lost() {
  // Whatever can still be put back is; on a device that has gone, these calls just fail.
  tcsetattr(fd_, TCSANOW, &saved_);
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
  lost_ = true;
  write_failed_ = false;
  reports_.push_back(
      {label_ + ": device lost", label_ + ": " + path_ + " went away; trying it again every second."});
  if (clock_) clock_->wake();
}

void TermiosLine::reader() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (lost_) {
      lock.unlock();
      pollfd wake{wake_fd_, POLLIN, 0};
      if (::poll(&wake, 1, kRetryMs) > 0) drain(wake_fd_);
      lock.lock();
      if (stop_) break;
      if (attach() == 0) {
        lost_ = false;
        reports_.push_back({label_ + ": back again", {}});
        if (clock_) clock_->wake();
      }
      continue;
    }
    if (write_failed_) {
      detach_lost();
      continue;
    }
    const int fd = fd_;  // only this thread closes it while it runs
    lock.unlock();
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    std::array<uint8_t, 256> buffer{};
    ssize_t n = -1;
    int err = EAGAIN;
    if (ready > 0 && (fds[1].revents & POLLIN)) drain(wake_fd_);
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      n = ::read(fd, buffer.data(), buffer.size());
      err = n < 0 ? errno : 0;
    } else if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      err = EIO;
    }
    lock.lock();
    if (n > 0) {
      const size_t room = kIncomingLimit - std::min(kIncomingLimit, incoming_.size());
      incoming_.insert(incoming_.end(), buffer.begin(), buffer.begin() + std::min<ssize_t>(n, ssize_t(room)));
      if (clock_) clock_->wake();
    } else if (n == 0 || (err != EAGAIN && err != EINTR)) {
      detach_lost();  // a read of 0 is a hang-up: the far end of a pseudo-terminal closed
    }
  }
}

}  // namespace host
