#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/event_source.h"
#include "pc/outcome.h"
#include "rigctl/radio_view.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace host {

class HostClock;

struct FlrigServerSettings {
  // Loopback unless the operator names another address: XML-RPC has no authentication.
  std::string address = "127.0.0.1";
  uint16_t port = 12345;  // 0: any free port
  unsigned max_connections = 32;
  // A connection that moves no byte for this long is closed: one idle, or one that takes none
  // of its answers.
  unsigned idle_s = 60;
  size_t max_body_bytes = 64 * 1024;
  size_t max_headers = 32;
  // What a connection may hold of a request's head and its answer.
  size_t connection_memory_bytes = 32 * 1024;
};

// The flrig XML-RPC door's HTTP side: POSTs to / or /RPC2 on the address and port set, each
// connection's calls answered by its own flrig::Client. HTTP is libmicrohttpd's, run from the
// main flow (poll()) with no threads of its own, its epoll descriptor one of those the clock's
// one wait watches; an answer that waits for the radio suspends its connection until it is
// ready. What is not an XML-RPC request gets an HTTP error; a
// Host naming something other than an address or localhost is refused (a browser page that a
// name led to this host). Failing to listen is not fatal: start() says why.
class FlrigServer final : public pc::EventSource {
 public:
  FlrigServer(rigctl::RadioView& view, HostClock& clock, FlrigServerSettings settings = {});
  ~FlrigServer() override;
  FlrigServer(const FlrigServer&) = delete;
  FlrigServer& operator=(const FlrigServer&) = delete;

  pc::Outcome start();
  void poll() override;
  uint64_t next_event_us() const override;

  uint16_t port() const { return port_; }  // the one bound, once started

  struct Request;  // one request's body and answer, the library's per-request context
  struct Suspended {
    Request* request;
    MHD_Connection* connection;
  };

 private:
  friend struct Handlers;

  int listen_socket();
  void note_due();

  rigctl::RadioView& view_;
  HostClock& clock_;
  const FlrigServerSettings settings_;
  std::string why_;  // of a failed listen
  uint16_t port_ = 0;
  MHD_Daemon* daemon_ = nullptr;
  int epoll_fd_ = -1;
  std::vector<Suspended> suspended_;
  uint64_t closed_ = 0;  // connections closed so far
  bool stopping_ = false;

  bool watching_ = false;
  bool news_ = true;              // the library's sockets had something for it
  uint64_t due_us_ = pc::kNever;  // a waiting answer's look, or the library's own timeout
};

}  // namespace host
