#include "host/termios_line.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "host/host_clock.h"

namespace host {

namespace {

// Bytes the main flow has not taken yet; beyond this the newest are dropped, as a UART overruns.
constexpr size_t kIncomingLimit = 65536;
constexpr int kRetryMs = 1000;

DeviceFacts look_at(const std::string& path) {
  DeviceFacts facts;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    std::array<char, 1024> buffer{};
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) facts.group = found->gr_name;
  }
  return facts;
}

}  // namespace

TermiosLine::TermiosLine(std::string path, std::string label, pc::Notices& notices, HostClock* clock)
    : path_(std::move(path)), label_(std::move(label)), notices_(notices), clock_(clock) {}

TermiosLine::~TermiosLine() { close(); }

int TermiosLine::attach() {
  const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  termios earlier{};
  if (::ioctl(fd, TIOCEXCL) != 0 || tcgetattr(fd, &earlier) != 0) {
    const int err = errno;
    ::close(fd);
    return err;
  }
  if (const int err = set_line_settings(fd, settings_); err != 0) {
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    return err;
  }
  tcflush(fd, TCIFLUSH);  // what came before the program opened the line is not for it
  saved_ = earlier;
  fd_ = fd;
  // A device going away shows up in the reader, so errors here need no handling.
  host::set_modem_lines(fd, dtr_, rts_);
  return 0;
}

void TermiosLine::detach() {
  // Whatever can still be put back is; on a device that has gone, these calls just fail.
  tcsetattr(fd_, TCSANOW, &saved_);
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
  fd_ = -1;
}

void TermiosLine::report_open_error(int err) {
  NoticeText text = open_error_text(err, label_, path_, look_at(path_));
  notices_.post(std::move(text.notice));
  last_error_ = std::move(text.detail);
}

void TermiosLine::open(const pc::LineSettings& settings, bool dtr, bool rts) {
  close();
  int err = 0;
  {
    std::lock_guard lock(mutex_);
    settings_ = settings;
    dtr_ = dtr;
    rts_ = rts;
    lost_ = write_failed_ = false;
    err = attach();
    if (err == 0 && !reader_.start({fd_, -1}, [this](short revents) { return on_reader_event(revents); })) {
      err = errno;
      detach();
    }
  }
  if (err != 0) {
    report_open_error(err);
    return;
  }
  last_error_.clear();
  open_ = true;
}

void TermiosLine::close() {
  if (!open_) return;
  reader_.stop();
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) {
    dtr_ = rts_ = false;
    host::set_modem_lines(fd_, false, false);
    detach();
  }
  lost_ = write_failed_ = false;
  incoming_.clear();
  reports_.clear();
  received_.clear();
  open_ = false;
}

void TermiosLine::configure(const pc::LineSettings& settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
  if (fd_ < 0 || lost_) return;  // applied when the device is back
  set_line_settings(fd_, settings_);
}

void TermiosLine::set_modem_lines(bool dtr, bool rts) {
  std::lock_guard lock(mutex_);
  dtr_ = dtr;
  rts_ = rts;
  if (fd_ >= 0 && !lost_) host::set_modem_lines(fd_, dtr_, rts_);
}

void TermiosLine::transmit(uint8_t byte) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0 || lost_ || write_failed_) return;  // bytes for a device that is away are lost
  // A full output buffer (EAGAIN) drops the byte: the line runs no faster than its rate.
  if (::write(fd_, &byte, 1) < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) {
    write_failed_ = true;
    reader_.nudge();
  }
}

std::optional<uint8_t> TermiosLine::receive() {
  if (received_.empty()) return std::nullopt;
  const uint8_t byte = received_.front();
  received_.pop_front();
  return byte;
}

void TermiosLine::poll() {
  std::vector<NoticeText> reports;
  {
    std::lock_guard lock(mutex_);
    received_.insert(received_.end(), incoming_.begin(), incoming_.end());
    incoming_.clear();
    reports.swap(reports_);
  }
  for (NoticeText& r : reports) {
    notices_.post(std::move(r.notice));
    last_error_ = std::move(r.detail);
  }
}

bool TermiosLine::connected() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0 && !lost_;
}

void TermiosLine::detach_lost() {
  detach();
  lost_ = true;
  write_failed_ = false;
  reports_.push_back(device_lost_text(label_, path_));
  if (clock_) clock_->wake();
}

FdReader::Wait TermiosLine::on_reader_event(short revents) {
  std::lock_guard lock(mutex_);
  if (lost_) {  // a second has gone by
    if (attach() != 0) return {-1, kRetryMs};
    lost_ = false;
    reports_.push_back(back_again_text(label_));
    if (clock_) clock_->wake();
    return {fd_, -1};
  }
  if (write_failed_) {
    detach_lost();
    return {-1, kRetryMs};
  }
  if (revents & POLLIN) {
    std::array<uint8_t, 256> buffer{};
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n > 0) {
      const size_t room = kIncomingLimit - std::min(kIncomingLimit, incoming_.size());
      incoming_.insert(incoming_.end(), buffer.begin(), buffer.begin() + std::min<ssize_t>(n, ssize_t(room)));
      if (clock_) clock_->wake();
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      detach_lost();  // a read of 0 is a hang-up: the far end of a pseudo-terminal closed
    }
  } else if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
    detach_lost();
  }
  return lost_ ? FdReader::Wait{-1, kRetryMs} : FdReader::Wait{fd_, -1};
}

}  // namespace host
