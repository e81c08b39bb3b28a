#include "host/terminal/fd_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <utility>

namespace host {

namespace {

// How long a wait that failed, or a descriptor that reports only trouble, is left alone
// before the next look: long enough not to spin, short enough not to be noticed.
constexpr int kBackOffMs = 100;

}  // namespace

bool FdReader::start(Wait first, Callback callback) {
  stop();
  event_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (event_fd_ < 0) return false;
  stopping_ = false;
  callback_ = std::move(callback);
  thread_ = std::thread(&FdReader::run, this, first);
  return true;
}

void FdReader::nudge() {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(event_fd_, &one, sizeof one);
}

void FdReader::stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  nudge();
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // the thread is ending the program: its eventfd stays with it
    return;
  }
  thread_.join();
  ::close(event_fd_);
  event_fd_ = -1;
}

void FdReader::back_off() const {
  // On the eventfd alone, so that a stop still ends it at once.
  pollfd event{event_fd_, POLLIN, 0};
  if (::poll(&event, 1, kBackOffMs) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(kBackOffMs));
}

void FdReader::run(Wait wait) {
  bool held_back = false;
  while (!stopping_) {
    if (held_back) back_off();
    pollfd fds[2] = {{wait.fd, POLLIN, 0}, {event_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, wait.timeout_ms);
    held_back = ready < 0;  // signals included: a stream of them must not make it spin
    if (held_back) continue;
    if (fds[1].revents & POLLIN) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t n = ::read(event_fd_, &count, sizeof count);
    }
    if (stopping_) break;
    const short revents = fds[0].revents;
    wait = callback_(revents);
    // An error, an invalid descriptor or a hang-up with nothing to read is reported again at
    // once: when the callback keeps watching that descriptor, it looks again a little later.
    held_back = revents != 0 && !(revents & POLLIN) && wait.fd == fds[0].fd;
  }
}

}  // namespace host
