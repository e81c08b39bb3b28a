#include "host/net/rigctl_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <linux/sockios.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/host_clock.h"

namespace host {

namespace {

constexpr int kBacklog = 16;
constexpr uint64_t kAcceptPauseUs = 1'000'000;
constexpr int kTimedWakeMs = 1000;
// While a client's line waits for the radio: how often the main flow looks again.
constexpr int kWaitingWakeMs = 20;
// A peer that has gone without a word (cable pulled, machine off) is noticed in about 25 s.
constexpr int kKeepIdleS = 10, kKeepIntervalS = 5, kKeepCount = 3;

void set_int_option(int fd, int level, int name, int value) { setsockopt(fd, level, name, &value, sizeof value); }

void drain_wake(int fd) {
  uint64_t count = 0;
  [[maybe_unused]] ssize_t n = ::read(fd, &count, sizeof count);
}

bool same_list(const std::vector<pollfd>& a, const std::vector<pollfd>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const pollfd& x, const pollfd& y) { return x.fd == y.fd && x.events == y.events; });
}

}  // namespace

RigctlListener::RigctlListener(rigctl::RadioView& view, HostClock& clock, RigctlListenerSettings settings)
    : view_(view), clock_(clock), settings_(std::move(settings)) {}

RigctlListener::~RigctlListener() {
  stop_watcher();
  for (auto& c : connections_) drop(*c);
  if (listen_fd_ >= 0) ::close(listen_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

pc::Outcome RigctlListener::start() {
  const bool ipv6 = settings_.address.find(':') != std::string::npos;
  const std::string where = "rigctld " + (ipv6 ? "[" + settings_.address + "]" : settings_.address) + ":" +
                            std::to_string(settings_.port);
  sockaddr_storage address{};
  socklen_t size = 0;
  bool parsed = false;
  if (ipv6) {
    auto& a6 = reinterpret_cast<sockaddr_in6&>(address);
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(settings_.port);
    parsed = inet_pton(AF_INET6, settings_.address.c_str(), &a6.sin6_addr) == 1;
    size = sizeof a6;
  } else {
    auto& a4 = reinterpret_cast<sockaddr_in&>(address);
    a4.sin_family = AF_INET;
    a4.sin_port = htons(settings_.port);
    parsed = inet_pton(AF_INET, settings_.address.c_str(), &a4.sin_addr) == 1;
    size = sizeof a4;
  }
  if (!parsed) return pc::Outcome::failed("rigctld: no such address " + settings_.address);
  const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return pc::Outcome::failed(where + ": " + std::strerror(errno));
  set_int_option(fd, SOL_SOCKET, SO_REUSEADDR, 1);  // a restart need not wait out TIME_WAIT
  if (ipv6) set_int_option(fd, IPPROTO_IPV6, IPV6_V6ONLY, 1);  // "::" is IPv6 only, as named
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, kBacklog) != 0) {
    const int err = errno;
    ::close(fd);
    return pc::Outcome::failed(err == EADDRINUSE
                                   ? "rigctld port " + std::to_string(settings_.port) + " already in use"
                                   : where + ": " + std::strerror(err));
  }
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port : reinterpret_cast<sockaddr_in&>(address).sin_port);
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    ::close(fd);
    return pc::Outcome::failed(where + ": " + std::strerror(errno));
  }
  listen_fd_ = fd;
  watch_ = watch_list();
  thread_ = std::thread(&RigctlListener::watcher, this);
  return pc::Outcome::done();
}

void RigctlListener::poll() {
  if (listen_fd_ < 0) return;
  // The sockets are looked at only when the watcher saw something on them (or a time came):
  // the main flow's waiting points come far more often than clients.
  // Waiting lines are answered as soon as the radio's reply is in.
  if (!news_.exchange(false) && !waiting_) return;
  accept_clients();
  const uint64_t now = clock_.now_us();
  waiting_ = false;
  for (auto& c : connections_) {
    if (c->session->waiting()) {
      c->output += c->session->resume(now);
      if (c->session->finished()) c->ending = true;
    }
    const bool alive = write_to(*c) && read_from(*c, now) && write_to(*c);
    if (alive) note_progress(*c, now);
    if (!alive || !healthy(*c, now)) {
      drop(*c);
      c.reset();
    }
  }
  std::erase(connections_, nullptr);
  for (const auto& c : connections_) waiting_ = waiting_ || c->session->waiting();
  publish_watch_list();
}

void RigctlListener::accept_clients() {
  if (accept_paused_until_us_ > clock_.now_us()) return;
  accept_paused_until_us_ = 0;
  for (;;) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        accept_paused_until_us_ = clock_.now_us() + kAcceptPauseUs;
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
    connections_.push_back(std::make_unique<ClientSocket>(
        ClientSocket{fd, std::make_unique<rigctl::Session>(view_, settings_.session), {}, false, clock_.now_us()}));
  }
}

bool RigctlListener::make_room(int fd, uint64_t now_us) {
  ClientSocket* idlest = nullptr;
  for (auto& c : connections_) {
    const bool idle = now_us - c->heard_us > settings_.idle_us && c->output.empty() && !c->session->waiting() &&
                      !c->session->holds_ptt();
    if (idle && (!idlest || c->heard_us < idlest->heard_us)) idlest = c.get();
  }
  if (!idlest) {
    const std::string why = "rigctld: " + std::to_string(settings_.max_connections) +
                            " clients connected, none idle for " + std::to_string(settings_.idle_us / 1'000'000) + " s\n";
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
    const ssize_t n = recv(c.fd, buffer, std::min(sizeof buffer, settings_.read_budget_bytes - taken), MSG_DONTWAIT);
    if (n == 0) {
      c.ending = true;  // the client has said all; what it asked is still answered
      break;
    }
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    taken += static_cast<size_t>(n);
    c.heard_us = now_us;
    c.output += c.session->receive(std::string_view(buffer, static_cast<size_t>(n)), now_us);
    if (c.session->finished()) c.ending = true;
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

void RigctlListener::note_progress(ClientSocket& c, uint64_t now_us) {
  int unacked = 0;  // in the socket, not yet acknowledged by the client's side
  if (ioctl(c.fd, SIOCOUTQ, &unacked) != 0) unacked = 0;
  const uint64_t acked = c.handed - static_cast<uint64_t>(std::max(unacked, 0));
  const bool was_pending = c.pending;
  c.pending = !c.output.empty() || unacked > 0;
  if (!was_pending || !c.pending || acked != c.acked) c.moved_us = now_us;
  c.acked = acked;
}

bool RigctlListener::healthy(const ClientSocket& c, uint64_t now_us) const {
  if (c.output.empty() && c.ending) return false;
  return c.output.size() <= settings_.max_output_bytes && now_us - c.moved_us <= settings_.stall_us;
}

void RigctlListener::drop(ClientSocket& c) {
  c.session->close(clock_.now_us());
  ::close(c.fd);
}

std::vector<pollfd> RigctlListener::watch_list() const {
  std::vector<pollfd> list{{wake_fd_, POLLIN, 0}};
  if (accept_paused_until_us_ == 0) list.push_back({listen_fd_, POLLIN, 0});
  for (const auto& c : connections_) {
    const short events = static_cast<short>((c->ending ? 0 : POLLIN) | (c->output.empty() ? 0 : POLLOUT));
    if (events != 0) list.push_back({c->fd, events, 0});
  }
  return list;
}

void RigctlListener::publish_watch_list() {
  std::vector<pollfd> list = watch_list();
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    changed = !same_list(list, watch_);
    watch_ = std::move(list);
    // Paused accepts resume, and stalled clients are dropped, by time: while either may come
    // the watcher wakes the main flow now and then by itself.
    const bool timed = accept_paused_until_us_ != 0 ||
                       std::any_of(connections_.begin(), connections_.end(), [](const auto& c) { return c->pending; });
    watch_timeout_ms_ = waiting_ ? kWaitingWakeMs : timed ? kTimedWakeMs : -1;
    ++polls_;
  }
  polled_.notify_all();
  if (changed) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
  }
}

void RigctlListener::watcher() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    std::vector<pollfd> fds = watch_;
    const uint64_t seen = polls_;
    const int timeout_ms = watch_timeout_ms_;
    lock.unlock();
    const int ready = ::poll(fds.data(), fds.size(), timeout_ms);
    if (ready > 0 && (fds[0].revents & POLLIN)) drain_wake(wake_fd_);
    const bool news = ready == 0 || std::any_of(fds.begin() + 1, fds.end(), [](const pollfd& p) { return p.revents != 0; });
    lock.lock();
    if (stop_ || !news) continue;
    news_.store(true);
    clock_.wake();
    // Readiness stays until the main flow takes the bytes: wait for its poll, not spin.
    polled_.wait(lock, [&] { return stop_ || polls_ != seen; });
  }
}

void RigctlListener::stop_watcher() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  polled_.notify_all();
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_fd_, &one, sizeof one);
  thread_.join();
}

}  // namespace host
