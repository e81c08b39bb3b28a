#include "host/serial/pty_endpoint.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

#include "host/serial/line_settings.h"

namespace host {

namespace {

constexpr pc::LineSettings kRadioLine{4800, 8, pc::Parity::None, 2};

[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

void set_radio_line(int fd, const std::string& path) {
  if (const int err = set_line_settings(fd, kRadioLine).err; err != 0) {
    errno = err;
    fail(path + ": line settings");
  }
}

}  // namespace

PtyEndpoint PtyEndpoint::pseudo_terminal(std::string link_path) {
  PtyEndpoint e;
  e.pty_ = true;
  e.link_path_ = std::move(link_path);
  e.open_pseudo_terminal();
  return e;
}

PtyEndpoint PtyEndpoint::serial_device(const std::string& path) {
  PtyEndpoint e;
  e.path_ = path;
  e.fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (e.fd_ < 0) fail(path);
  set_radio_line(e.fd_, path);
  return e;
}

PtyEndpoint::PtyEndpoint(PtyEndpoint&& other) noexcept { *this = std::move(other); }

PtyEndpoint& PtyEndpoint::operator=(PtyEndpoint&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    slave_ = std::exchange(other.slave_, -1);
    watch_ = std::exchange(other.watch_, -1);
    clients_ = std::exchange(other.clients_, 0);
    pty_ = other.pty_;
    path_ = std::move(other.path_);
    link_path_ = std::exchange(other.link_path_, {});
  }
  return *this;
}

PtyEndpoint::~PtyEndpoint() { close(); }

void PtyEndpoint::open_pseudo_terminal() {
  fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) fail("posix_openpt");
  char name[128];
  if (grantpt(fd_) != 0 || unlockpt(fd_) != 0 || ptsname_r(fd_, name, sizeof name) != 0) {
    const int saved = errno;
    ::close(std::exchange(fd_, -1));
    errno = saved;
    fail("pseudo-terminal");
  }
  path_ = name;
  // The settings live with the pair, so the client finds the line raw at 4800 8N2.
  set_radio_line(fd_, path_);
  // Opened before the watch starts: the endpoint's own hold is not counted as a client.
  slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) fail(path_);
  watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch_ < 0 || inotify_add_watch(watch_, path_.c_str(), IN_OPEN | IN_CLOSE) < 0) fail("inotify " + path_);
  clients_ = 0;
  point_link();
}

void PtyEndpoint::close() {
  if (fd_ < 0) return;
  if (watch_ >= 0) ::close(std::exchange(watch_, -1));
  if (slave_ >= 0) ::close(std::exchange(slave_, -1));
  clients_ = 0;
  ::close(std::exchange(fd_, -1));  // the client's slave hangs up
  remove_link();
}

void PtyEndpoint::reopen() {
  close();
  if (pty_) open_pseudo_terminal();
  else *this = serial_device(path_);
}

bool PtyEndpoint::follow_clients() {
  if (watch_ < 0) return fd_ >= 0;
  alignas(inotify_event) char events[4096];
  for (;;) {
    const ssize_t n = ::read(watch_, events, sizeof events);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if (event->mask & IN_OPEN) ++clients_;
      if ((event->mask & IN_CLOSE) && clients_ > 0) --clients_;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return clients_ > 0;
}

void PtyEndpoint::release_client() {
  if (slave_ < 0) return;
  // The flag belongs to the terminal, not to a descriptor: it stays after the client that
  // set it, and only a descriptor of the slave may clear it.
  ::ioctl(slave_, TIOCNXCL);
  // Bytes the master wrote wait in the slave's input, also while no client has it open; only
  // a flush through the slave removes them.
  tcflush(slave_, TCIFLUSH);
}

void PtyEndpoint::point_link() {
  if (link_path_.empty()) return;
  // Made aside and renamed into place: a link left by an earlier run is replaced in one step.
  // Anything else at that path is not ours to replace.
  struct stat st{};
  if (::lstat(link_path_.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    errno = EEXIST;
    fail(link_path_ + " exists and is not a symlink");
  }
  const std::string temp = link_path_ + ".new";
  ::unlink(temp.c_str());
  if (::symlink(path_.c_str(), temp.c_str()) != 0) fail("symlink " + temp);
  if (::rename(temp.c_str(), link_path_.c_str()) != 0) fail("rename " + link_path_);
}

void PtyEndpoint::remove_link() {
  if (!link_path_.empty()) ::unlink(link_path_.c_str());
}

}  // namespace host
