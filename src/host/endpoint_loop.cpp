/*
 * Carries bytes between a peer and its pseudo-terminal or serial device, on the thread that calls
 * run(). Each step follows the peer's presence, writes the output that is due, then sleeps in
 * ppoll until input, the next due time or stop(). attached_ says whether a client is taken to hold
 * the device: a hangup on a pseudo-terminal clears it, and a regular look finds the next client.
 * stop() sets a flag and writes to an eventfd, which ends a sleep at once.
 */
#include "host/endpoint_loop.h"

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

namespace {

constexpr uint64_t kClientCheckUs = 50'000;  // how often a closed device is looked at again

}  // namespace

EndpointLoop::EndpointLoop(PtyEndpoint endpoint, EndpointPeer& peer, const pc::Clock& clock, Reports reports)
    : endpoint_(std::move(endpoint)), peer_(peer), clock_(clock), reports_(std::move(reports)) {
  stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_fd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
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

  // Without a client the hangup stays pending and would end every ppoll at once, so the descriptor
  // is left out and looked at every 50 ms instead.
  const bool watch = endpoint_.is_open() && attached_;
  uint64_t wake = std::min(peer_.next_output_us(), peer_.next_presence_change_us(now));
  if (endpoint_.is_open() && !attached_) wake = std::min(wake, now + kClientCheckUs);
  timespec timeout{};
  if (wake != pc::kNever) {
    const uint64_t span = wake > now ? wake - now : 0;
    // A wake 1,250,000 us ahead gives 1 s and 250,000,000 ns; one already past gives zero, and
    // ppoll only looks.
    timeout = {static_cast<time_t>(span / 1'000'000), static_cast<long>(span % 1'000'000 * 1000)};
  }
  // ppoll skips a negative descriptor and reports no events for it.
  pollfd fds[2] = {{stop_fd_, POLLIN, 0}, {watch ? endpoint_.fd() : -1, POLLIN, 0}};
  const int ready = ppoll(fds, 2, wake == pc::kNever ? nullptr : &timeout, nullptr);
  if (ready < 0 || stopping_) return;  // a signal; the loop looks at it
  // The sleep may have been long: input is stamped with the time after it.
  now = clock_.now_us();
  if (endpoint_.is_open() && !attached_) look_for_client();
  if (watch && ready > 0) take_input(fds[1].revents, now);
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
    // Taken as attached until a hangup shows that no client is there.
    attached_ = true;
    announce();
  }
}

void EndpointLoop::send_due(uint64_t now) {
  // Output is taken from the peer even with nobody attached, so that it does not wait for the next
  // client.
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
    for (ssize_t i = 0; i < n; ++i) peer_.on_byte(buffer[i], now);
  }
  // Looked at after the read, so that the last bytes read still reach the peer before its line is
  // cleared.
  if (revents & (POLLHUP | POLLERR)) {
    if (!endpoint_.is_pseudo_terminal()) throw std::runtime_error(endpoint_.path() + ": device lost");
    attached_ = false;
    peer_.clear_line();
    endpoint_.drop_unread();
    reports_.note("client closed the device");
  }
}

// While no client holds the slave, the master reports a hangup; it clears when one opens it.
void EndpointLoop::look_for_client() {
  pollfd pfd{endpoint_.fd(), POLLIN, 0};
  if (::poll(&pfd, 1, 0) < 0 || (pfd.revents & POLLHUP)) return;
  attached_ = true;
  reports_.note("client opened the device");
}

}  // namespace host
