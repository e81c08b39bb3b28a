/*
 * Polls a descriptor on its own thread and hands each result to a callback, whose return value
 * sets the next descriptor and timeout. An eventfd cuts a wait short, for nudge() and stop()
 * alike.
 */
#include "host/fd_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace host {

bool FdReader::start(Wait first, Callback callback) {
  // An earlier thread must be gone before its eventfd and callback are replaced.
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
  // A callback may call stop(), and a thread cannot join itself.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();  // the thread is ending the program: its eventfd stays with it
    return;
  }
  thread_.join();
  ::close(event_fd_);
  event_fd_ = -1;
}

void FdReader::run(Wait wait) {
  while (!stopping_) {
    pollfd fds[2] = {{wait.fd, POLLIN, 0}, {event_fd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, wait.timeout_ms);
    if (ready < 0) continue;  // a signal
    if (fds[1].revents & POLLIN) {
      uint64_t count = 0;
      [[maybe_unused]] ssize_t n = ::read(event_fd_, &count, sizeof count);
    }
    if (stopping_) break;
    // A timeout or a nudge gets here too, with zero events unless the descriptor is also ready.
    wait = callback_(fds[0].revents);
  }
}

}  // namespace host
