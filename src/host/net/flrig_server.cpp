#include "host/net/flrig_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "flrig/client.h"
#include "host/host_clock.h"
#include "host/net/listening_socket.h"

namespace host {

struct FlrigServer::Request {
  std::string body;
  bool refused = false;    // answered with an HTTP error
  bool too_large = false;  // a body over the limit, read and dropped: answered at its end
  std::optional<std::string> answer;
};

namespace {

constexpr int kBacklog = 16;
// While an answer waits for the radio: how often the main flow looks again.
constexpr int kWaitingWakeMs = 20;
constexpr int kRunsPerPoll = 64;

// The Host header's host: none, empty (Hamlib sends ":12345"), localhost, or an address.
// A name would be a browser led here by a name that points at this host.
bool host_allowed(const char* header) {
  if (!header) return true;
  const std::string_view host = header;
  if (host.starts_with('[')) {
    const size_t close = host.find(']');
    if (close == std::string_view::npos || (close + 1 < host.size() && host[close + 1] != ':')) return false;
    in6_addr a6{};
    return inet_pton(AF_INET6, std::string(host.substr(1, close - 1)).c_str(), &a6) == 1;
  }
  const std::string name(host.substr(0, host.rfind(':')));
  in_addr a4{};
  return name.empty() || name == "localhost" || inet_pton(AF_INET, name.c_str(), &a4) == 1;
}

MHD_Result queue(MHD_Connection* c, unsigned status, const std::string& text, const char* type) {
  MHD_Response* r =
      MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
  if (!r) return MHD_NO;
  MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  const MHD_Result queued = MHD_queue_response(c, status, r);
  MHD_destroy_response(r);
  return queued;
}

MHD_Result refuse(FlrigServer::Request& r, MHD_Connection* c, unsigned status, const char* why) {
  r.refused = true;
  return queue(c, status, std::string(why) + "\n", "text/plain");
}

flrig::Client& client_of(MHD_Connection* c) {
  return *static_cast<flrig::Client*>(
      MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT)->socket_context);
}

}  // namespace

// The library's callbacks, with the server as their closure.
struct Handlers {
  // Called for a request's head, for each piece of its body, and once at its end.
  static MHD_Result access(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                           const char* upload, size_t* upload_size, void** request_context) {
    auto& self = *static_cast<FlrigServer*>(cls);
    if (self.stopping_) return MHD_NO;
    auto* r = static_cast<FlrigServer::Request*>(*request_context);
    if (!r) {
      r = new FlrigServer::Request;
      *request_context = r;
      if (std::strcmp(method, MHD_HTTP_METHOD_POST) != 0)
        return refuse(*r, c, MHD_HTTP_METHOD_NOT_ALLOWED, "XML-RPC calls are POSTs");
      if (std::strcmp(url, "/") != 0 && std::strcmp(url, "/RPC2") != 0)
        return refuse(*r, c, MHD_HTTP_NOT_FOUND, "XML-RPC calls go to /RPC2");
      if (static_cast<size_t>(MHD_get_connection_values(c, MHD_HEADER_KIND, nullptr, nullptr)) >
          self.settings_.max_headers)
        return refuse(*r, c, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, "too many header fields");
      if (!host_allowed(MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST)))
        return refuse(*r, c, MHD_HTTP_FORBIDDEN, "Host is not this host's address");
      const char* length = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
      if (length && std::strtoull(length, nullptr, 10) > self.settings_.max_body_bytes)
        return refuse(*r, c, MHD_HTTP_CONTENT_TOO_LARGE, "body too large");
      return MHD_YES;
    }
    if (r->refused) {
      *upload_size = 0;
      return MHD_YES;
    }
    if (*upload_size != 0) {
      // The library takes an answer only once the body is in.
      r->too_large = r->too_large || r->body.size() + *upload_size > self.settings_.max_body_bytes;
      if (r->too_large) {
        r->body.clear();
      } else {
        r->body.append(upload, *upload_size);
      }
      *upload_size = 0;
      return MHD_YES;
    }
    if (r->too_large) return refuse(*r, c, MHD_HTTP_CONTENT_TOO_LARGE, "body too large");
    if (!r->answer) {
      r->answer = client_of(c).call(r->body, self.clock_.now_us());
      if (!r->answer) {
        MHD_suspend_connection(c);
        self.suspended_.push_back({r, c});
        return MHD_YES;
      }
    }
    return queue(c, MHD_HTTP_OK, *r->answer, "text/xml");
  }

  static void completed(void* cls, MHD_Connection*, void** request_context, MHD_RequestTerminationCode) {
    auto& self = *static_cast<FlrigServer*>(cls);
    auto* r = static_cast<FlrigServer::Request*>(*request_context);
    std::erase_if(self.suspended_, [&](const FlrigServer::Suspended& s) { return s.request == r; });
    delete r;
    *request_context = nullptr;
  }

  // A connection's client lives as long as it: its going unkeys a transmitter it keyed.
  static void connection(void* cls, MHD_Connection*, void** socket_context,
                         MHD_ConnectionNotificationCode code) {
    auto& self = *static_cast<FlrigServer*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      *socket_context = new flrig::Client(self.view_);
      return;
    }
    ++self.closed_;
    auto* client = static_cast<flrig::Client*>(*socket_context);
    if (!client) return;
    client->close(self.clock_.now_us());
    delete client;
    *socket_context = nullptr;
  }
};

FlrigServer::FlrigServer(rigctl::RadioView& view, HostClock& clock, FlrigServerSettings settings)
    : view_(view), clock_(clock), settings_(std::move(settings)) {}

FlrigServer::~FlrigServer() {
  if (watching_) clock_.unwatch(epoll_fd_);
  if (daemon_) {
    // Waiting answers are not given: their connections close with the rest.
    stopping_ = true;
    for (const Suspended& s : suspended_) MHD_resume_connection(s.connection);
    suspended_.clear();
    MHD_run(daemon_);
    MHD_stop_daemon(daemon_);
  }
}

int FlrigServer::listen_socket() {
  const ListeningSocket listening = listen_on("flrig", settings_.address, settings_.port, kBacklog);
  why_ = listening.why;
  port_ = listening.port;
  return listening.fd;
}

pc::Outcome FlrigServer::start() {
  const int fd = listen_socket();
  if (fd < 0) return pc::Outcome::failed(why_);
  const bool ipv6 = settings_.address.find(':') != std::string::npos;
  const unsigned flags = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | (ipv6 ? MHD_USE_IPv6 : 0);
  daemon_ = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &Handlers::access, this, MHD_OPTION_LISTEN_SOCKET, fd,
      MHD_OPTION_CONNECTION_LIMIT, settings_.max_connections, MHD_OPTION_CONNECTION_TIMEOUT, settings_.idle_s,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, settings_.connection_memory_bytes, MHD_OPTION_NOTIFY_COMPLETED,
      &Handlers::completed, this, MHD_OPTION_NOTIFY_CONNECTION, &Handlers::connection, this, MHD_OPTION_END);
  if (!daemon_) {
    ::close(fd);
    return pc::Outcome::failed("flrig: the HTTP server did not start");
  }
  epoll_fd_ = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD)->epoll_fd;
  // The library's own epoll descriptor joins the clock's one wait: ready when any of its
  // sockets is.
  if (!clock_.watch(epoll_fd_, POLLIN, [this](short) { news_ = true; })) {
    return pc::Outcome::failed("flrig: the HTTP server cannot be watched");
  }
  watching_ = true;
  return pc::Outcome::done();
}

void FlrigServer::poll() {
  if (!daemon_) return;
  const uint64_t now = clock_.look();
  // Waiting answers are given as soon as the radio's reply is in; the library's own timeouts
  // (idle connections) when they are due.
  if (!news_ && suspended_.empty() && now < due_us_) return;
  news_ = false;
  std::erase_if(suspended_, [&](Suspended& s) {
    std::optional<std::string> answer = client_of(s.connection).resume(now);
    if (!answer) return false;
    s.request->answer = std::move(answer);
    MHD_resume_connection(s.connection);
    return true;
  });
  // At the connection limit the library takes the listening socket out of its epoll set, and
  // puts it back at the start of a run once there is room: run again after a close.
  // A run takes one request of a connection: pipelined ones, and what a run left due at
  // once, are taken in further runs, a bounded number a poll so that a flood cannot hold the
  // main flow.
  for (int runs = 0; runs < kRunsPerPoll; ++runs) {
    const uint64_t closed = closed_;
    MHD_run(daemon_);
    MHD_UNSIGNED_LONG_LONG due_ms = 1;
    if (closed == closed_ && (MHD_get_timeout(daemon_, &due_ms) != MHD_YES || due_ms > 0)) break;
  }
  note_due();
}

uint64_t FlrigServer::next_event_us() const {
  return due_us_;
}

void FlrigServer::note_due() {
  MHD_UNSIGNED_LONG_LONG due_ms = 0;
  const uint64_t now = clock_.now_us();
  due_us_ = pc::kNever;
  if (!suspended_.empty()) {
    due_us_ = now + kWaitingWakeMs * 1000;
  } else if (MHD_get_timeout(daemon_, &due_ms) == MHD_YES) {
    due_us_ = now + std::min<uint64_t>(due_ms, 3'600'000) * 1000;
  }
}

}  // namespace host
