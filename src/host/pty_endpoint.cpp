#include "host/pty_endpoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "host/line_settings.h"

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
  point_link();
}

void PtyEndpoint::close() {
  if (fd_ < 0) return;
  ::close(std::exchange(fd_, -1));
  remove_link();
}

void PtyEndpoint::reopen() {
  close();
  if (pty_) open_pseudo_terminal();
  else *this = serial_device(path_);
}

void PtyEndpoint::drop_unread() {
  if (!pty_ || fd_ < 0) return;
  // Bytes the master wrote wait in the slave's input, also while nobody has it open; only a
  // flush through the slave removes them.
  const int slave = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave < 0) return;
  tcflush(slave, TCIFLUSH);
  ::close(slave);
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
