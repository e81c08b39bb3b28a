#include "host/net/rigctl_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/host_clock.h"
#include "host/net/listening_socket.h"

namespace host {

namespace {

constexpr int kBacklog = 16;
constexpr uint64_t kAcceptPauseUs = 1'000'000;
// While a client's line waits for the radio: how often the main flow looks again at least.
constexpr uint64_t kWaitingWakeUs = 20'000;
// While a client's answers are on their way: how often its socket is asked how far they are.
constexpr uint64_t kProgressCheckUs = 1'000'000;
// A peer that has gone without a word (cable pulled, machine off) is noticed in about 25 s.
constexpr int kKeepIdleS = 10, kKeepIntervalS = 5, kKeepCount = 3;

void set_int_option(int fd, int level, int name, int value) {
  setsockopt(fd, level, name, &value, sizeof value);
}

}  // namespace

RigctlListener::RigctlListener(rigctl::RadioView& view, HostClock& clock, RigctlListenerSettings settings)
    : view_(view), clock_(clock), settings_(std::move(settings)) {}

RigctlListener::~RigctlListener() {
  for (auto& c : connections_) drop(*c);
  if (listen_fd_ >= 0) {
    clock_.unwatch(listen_fd_);
    ::close(listen_fd_);
  }
}

pc::Outcome RigctlListener::start() {
  const ListeningSocket listening = listen_on("rigctld", settings_.address, settings_.port, kBacklog);
  if (listening.fd < 0) return pc::Outcome::failed(listening.why);
  const int fd = listening.fd;
  port_ = listening.port;
  if (!clock_.watch(fd, POLLIN, [this](short) { accept_ready_ = news_ = true; })) {
    const int err = errno;
    ::close(fd);
    return pc::Outcome::failed("rigctld: " + std::string(std::strerror(err)));
  }
  listen_fd_ = fd;
  accept_ready_ = true;  // a client may have come already
  return pc::Outcome::done();
}

void RigctlListener::poll() {
  if (listen_fd_ < 0) return;
  const uint64_t now = clock_.look();
  // The main flow's waiting points come far more often than clients: only what a wait saw, a
  // line waiting for the radio (answered as soon as its reply is in) or a time come is served.
  if (!news_ && !waiting_ && now < due_us_ && (accept_paused_until_us_ == 0 || now < accept_paused_until_us_))
    return;
  news_ = false;
  if (accept_ready_ || (accept_paused_until_us_ != 0 && now >= accept_paused_until_us_)) accept_clients();
  polled_us_ = now;
  waiting_ = false;
  due_us_ = pc::kNever;
  for (auto& c : connections_) {
    if (c->ready != 0 || c->session->waiting() || (c->pending && now >= progress_due_us(*c))) {
      if (!serve(*c, now)) {
        drop(*c);
        c.reset();
        continue;
      }
    }
    waiting_ = waiting_ || c->session->waiting();
    if (c->pending) due_us_ = std::min(due_us_, progress_due_us(*c));
  }
  std::erase(connections_, nullptr);
}

bool RigctlListener::serve(ClientSocket& c, uint64_t now_us) {
  c.ready = 0;
  if (c.session->waiting()) {
    c.output += c.session->resume(now_us);
    if (c.session->finished()) c.ending = true;
  }
  const bool alive = write_to(c) && read_from(c, now_us) && write_to(c);
  if (!alive) return false;
  note_progress(c, now_us);
  if (!healthy(c, now_us)) return false;
  watch_as_needed(c);
  return true;
}

void RigctlListener::watch_as_needed(ClientSocket& c) {
  const bool reads = !c.ending && !c.session->waiting() && c.output.size() < settings_.max_output_bytes / 2;
  const short events = static_cast<short>((reads ? POLLIN : 0) | (c.output.empty() ? 0 : POLLOUT));
  if (events != c.watched) clock_.watch_for(c.fd, events);
  c.watched = events;
}

void RigctlListener::watch_listening(bool on) {
  clock_.watch_for(listen_fd_, on ? POLLIN : 0);
}

uint64_t RigctlListener::next_event_us() const {
  uint64_t next = due_us_;
  if (accept_paused_until_us_ != 0) next = std::min(next, accept_paused_until_us_);
  if (waiting_) next = std::min(next, polled_us_ + kWaitingWakeUs);
  return next;
}

void RigctlListener::accept_clients() {
  if (accept_paused_until_us_ > clock_.now_us()) return;
  if (accept_paused_until_us_ != 0) watch_listening(true);
  accept_paused_until_us_ = 0;
  accept_ready_ = false;
  for (;;) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The waiting client would end every wait meanwhile.
        accept_paused_until_us_ = clock_.now_us() + kAcceptPauseUs;
        watch_listening(false);
      }
      return;  // EAGAIN: none waiting; a client gone before its accept is no matter
    }
    if (connections_.size() >= settings_.max_connections && !make_room(fd, clock_.now_us())) {
      ::close(fd);  // told at once rather than left waiting in the backlog
      continue;
    }
    set_int_option(fd, IPPROTO_TCP, TCP_NODELAY, 1);  // answers are small and awaited
    set_int_option(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    set_int_option(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleS);
    set_int_option(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalS);
    set_int_option(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepCount);
    auto c = std::make_unique<ClientSocket>(ClientSocket{
        fd, std::make_unique<rigctl::Session>(view_, settings_.session), {}, false, clock_.now_us()});
    ClientSocket* client = c.get();
    if (!clock_.watch(fd, POLLIN, [this, client](short revents) {
          client->ready = static_cast<short>(client->ready | revents);
          news_ = true;
        })) {
      ::close(fd);
      continue;
    }
    client->watched = POLLIN;
    client->ready = POLLIN;  // what it sent before its accept is there to read
    news_ = true;
    connections_.push_back(std::move(c));
  }
}

bool RigctlListener::make_room(int fd, uint64_t now_us) {
  ClientSocket* idlest = nullptr;
  for (auto& c : connections_) {
    const bool idle = now_us - c->heard_us > settings_.idle_us && c->output.empty() &&
                      !c->session->waiting() && !c->session->holds_ptt();
    if (idle && (!idlest || c->heard_us < idlest->heard_us)) idlest = c.get();
  }
  if (!idlest) {
    const std::string why = "rigctld: " + std::to_string(settings_.max_connections) +
                            " clients connected, none idle for " +
                            std::to_string(settings_.idle_us / 1'000'000) + " s\n";
    [[maybe_unused]] ssize_t n = send(fd, why.data(), why.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return false;
  }
  drop(*idlest);
  std::erase_if(connections_, [&](const auto& c) { return c.get() == idlest; });
  return true;
}

bool RigctlListener::read_from(ClientSocket& c, uint64_t now_us) {
  // Small reads, so that the answers to one (a dump_state is a kilobyte) stay near the mark.
  char buffer[1024];
  size_t taken = 0;
  while (!c.ending && !c.session->waiting() && taken < settings_.read_budget_bytes &&
         c.output.size() < settings_.max_output_bytes / 2) {
    const size_t asked = std::min(sizeof buffer, settings_.read_budget_bytes - taken);
    const ssize_t n = recv(c.fd, buffer, asked, MSG_DONTWAIT);
    if (n == 0) {
      c.ending = true;  // the client has said all; what it asked is still answered
      break;
    }
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    taken += static_cast<size_t>(n);
    c.heard_us = now_us;
    c.output += c.session->receive(std::string_view(buffer, static_cast<size_t>(n)), now_us);
    if (c.session->finished()) c.ending = true;
    // Less than asked: that was all there was; more, or the client's end, ends a later wait.
    if (static_cast<size_t>(n) < asked) break;
  }
  return true;
}

bool RigctlListener::write_to(ClientSocket& c) {
  while (!c.output.empty()) {
    const ssize_t n = send(c.fd, c.output.data(), c.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c.output.erase(0, static_cast<size_t>(n));
    c.handed += static_cast<uint64_t>(n);
  }
  return true;
}

// The socket is asked what the client has acknowledged at most once a kProgressCheckUs while
// its answers are all handed over, and when its stall time has come; meanwhile what was handed
// counts as on its way.
void RigctlListener::note_progress(ClientSocket& c, uint64_t now_us) {
  if (c.output.empty() && now_us - c.checked_us < kProgressCheckUs &&
      now_us - c.moved_us <= settings_.stall_us) {
    if (!c.pending && c.handed != c.acked) {
      c.pending = true;
      c.moved_us = now_us;
    }
    return;
  }
  c.checked_us = now_us;
  int unacked = 0;  // in the socket, not yet acknowledged by the client's side
  if (ioctl(c.fd, SIOCOUTQ, &unacked) != 0) unacked = 0;
  const uint64_t acked = c.handed - static_cast<uint64_t>(std::max(unacked, 0));
  const bool was_pending = c.pending;
  c.pending = !c.output.empty() || unacked > 0;
  if (!was_pending || !c.pending || acked != c.acked) c.moved_us = now_us;
  c.acked = acked;
}

uint64_t RigctlListener::progress_due_us(const ClientSocket& c) const {
  return std::min(c.moved_us + settings_.stall_us + 1, c.checked_us + kProgressCheckUs);
}

bool RigctlListener::healthy(const ClientSocket& c, uint64_t now_us) const {
  if (c.output.empty() && c.ending) return false;
  return c.output.size() <= settings_.max_output_bytes && now_us - c.moved_us <= settings_.stall_us;
}

void RigctlListener::drop(ClientSocket& c) {
  c.session->close(clock_.now_us());
  clock_.unwatch(c.fd);
  ::close(c.fd);
}

}  // namespace host
