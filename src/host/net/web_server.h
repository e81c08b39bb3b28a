#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/outcome.h"
#include "screen/key_table.h"
#include "web/history.h"
#include "web/picture.h"
#include "web/radio_state.h"

namespace host {

class HostClock;

struct WebServerSettings {
  std::string address = "127.0.0.1";
  uint16_t port = 8147;  // 0: any free port
  // Every request must carry it when set: needed beyond loopback.
  std::optional<std::string> token;
  size_t max_connections = 32;  // HTTP and WebSocket together
  size_t max_head_bytes = 8 * 1024;
  size_t max_header_fields = 32;
  unsigned idle_s = 30;       // an HTTP connection with no request for this long is closed
  unsigned handshake_s = 10;  // a WebSocket upgrade's time limit
  // A viewer whose unsent messages pass this, or whose write has not gone for the stall time
  // (a viewer that reads nothing, once the kernel's buffers are full), is closed.
  size_t max_queue_bytes = 1 << 20;
  unsigned stall_s = 10;
  size_t max_key_message = 256;
  // A viewer is sent a picture message at most this often: changes close together go in one.
  unsigned picture_every_ms = 80;
};

// The browser view's HTTP and WebSocket server (Boost.Beast), on a thread of its own with its
// own io_context, so that no viewer ever holds up the main flow. The main flow hands over
// immutable copies (the picture, the radio, the notice, each pass's point): each hand-over is a
// pointer swap under a mutex held for the swap alone, and, for what viewers are sent, a wake
// posted to the server's thread if none is on its way; a picture none while the server's next
// picture turn is coming (it takes the latest one then). Keys typed in a viewer come back through a small queue and an eventfd
// that the main flow watches. Failing to listen is not fatal: start() says why.
class WebServer {
 public:
  WebServer(HostClock& clock, WebServerSettings settings);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // The server's own thread, by the name the system shows for it.
  static constexpr const char* kThreadName = "web view";

  pc::Outcome start();
  uint16_t port() const { return port_; }  // the one bound, once started

  // From the main flow. The confirmation times of the radio's state are on `clock`.
  void publish_frame(std::shared_ptr<const web::Frame> frame);
  void publish_radio(std::shared_ptr<const web::RadioState> radio);
  void publish_notice(std::string notice);
  void add_point(const web::Point& point);

  // Readable while keys wait or a picture is wanted; take_keys() empties it.
  int key_fd() const { return key_fd_; }
  std::vector<screen::HostKey> take_keys();
  // Whether a viewer joined since the last call: the picture is to be handed over now.
  bool take_frame_wanted();

  // Thread-safe counts, for tests.
  size_t connections() const;
  size_t viewers() const;

  struct Core;  // the server thread's state, shared by its sessions

 private:
  void wake_server();

  HostClock& clock_;
  const WebServerSettings settings_;
  uint16_t port_ = 0;
  int key_fd_ = -1;
  std::unique_ptr<Core> core_;
};

}  // namespace host
