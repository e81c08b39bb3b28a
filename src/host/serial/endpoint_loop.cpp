#include "host/serial/endpoint_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace host {

EndpointLoop::EndpointLoop(PtyEndpoint endpoint, EndpointPeer& peer, const pc::Clock& clock, Reports reports)
    : endpoint_(std::move(endpoint)), peer_(peer), clock_(clock), reports_(std::move(reports)) {
  stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  attached_ = endpoint_.follow_clients();  // a serial device has its client from the start
}

EndpointLoop::~EndpointLoop() { ::close(stop_fd_); }

void EndpointLoop::stop() {
  stopping_ = true;
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(stop_fd_, &one, sizeof one);
}

void EndpointLoop::run() {
  announce();
  while (!stopping_) step();
  reports_.note("stopped");
  endpoint_.close();
}

void EndpointLoop::step() {
  uint64_t now = clock_.now_us();
  follow_presence(now);
  send_due(now);

  const bool open = endpoint_.is_open();
  const uint64_t wake = std::min(peer_.next_output_us(), peer_.next_presence_change_us(now));
  timespec timeout{};
  if (wake != pc::kNever) {
    const uint64_t span = wake > now ? wake - now : 0;
    timeout = {static_cast<time_t>(span / 1'000'000), static_cast<long>(span % 1'000'000 * 1000)};
  }
  pollfd fds[3] = {{stop_fd_, POLLIN, 0},
                   {open ? endpoint_.fd() : -1, POLLIN, 0},
                   {open ? endpoint_.client_watch_fd() : -1, POLLIN, 0}};
  const int ready = ppoll(fds, 3, wake == pc::kNever ? nullptr : &timeout, nullptr);
  if (ready < 0 || stopping_) return;  // a signal; the loop looks at it
  now = clock_.now_us();
  // What a client sent before it closed the device reaches the peer before its going does.
  if (fds[1].revents != 0) take_input(fds[1].revents, now);
  if (fds[2].revents != 0) follow_clients();
}

void EndpointLoop::announce() {
  reports_.path(endpoint_.path());
  const std::string& link = endpoint_.link_path();
  reports_.note(std::string(endpoint_.is_pseudo_terminal() ? "pseudo-terminal " : "serial device ") +
                endpoint_.path() + (link.empty() ? "" : ", linked from " + link));
}

// The peer's absences: a pseudo-terminal disappears and comes back under a new path.
void EndpointLoop::follow_presence(uint64_t now) {
  const bool present = peer_.present(now);
  if (present == present_) return;
  present_ = present;
  if (!endpoint_.is_pseudo_terminal()) {
    reports_.note(present ? "radio back" : "radio away");
    return;
  }
  if (!present) {
    endpoint_.close();
    reports_.note("radio away: pseudo-terminal closed");
  } else {
    endpoint_.reopen();
    attached_ = false;  // a new device: no client has opened it yet
    announce();
  }
}

void EndpointLoop::send_due(uint64_t now) {
  while (auto byte = peer_.take_output(now)) {
    if (!endpoint_.is_open() || !attached_) continue;  // nobody to hear it
    if (::write(endpoint_.fd(), &*byte, 1) != 1 && errno != EIO)
      reports_.note(std::string("byte lost on the line: ") + std::strerror(errno));
  }
}

void EndpointLoop::take_input(short revents, uint64_t now) {
  if (revents & POLLIN) {
    uint8_t buffer[256];
    const ssize_t n = ::read(endpoint_.fd(), buffer, sizeof buffer);
    const uint64_t char_us = endpoint_.is_pseudo_terminal() ? peer_.char_time_us() : 0;
    for (ssize_t i = 0; i < n; ++i) {
      // On a serial device the wire has spaced them already.
      const uint64_t heard = char_us == 0 ? now : std::max(now, heard_until_us_) + char_us;
      heard_until_us_ = heard;
      peer_.on_byte(buffer[i], heard);
    }
  }
  // A pseudo-terminal's master never hangs up: the endpoint holds its slave open.
  if (revents & (POLLHUP | POLLERR)) throw std::runtime_error(endpoint_.path() + ": device lost");
}

void EndpointLoop::follow_clients() {
  const bool attached = endpoint_.follow_clients();
  if (attached == attached_) return;
  attached_ = attached;
  if (attached_) {
    reports_.note("client opened the device");
    return;
  }
  peer_.clear_line();
  endpoint_.release_client();
  reports_.note("client closed the device");
}

}  // namespace host
