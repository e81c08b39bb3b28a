#pragma once
// The web server's thread-side state and the pieces its sessions share. Everything here but
// the hand-over members is touched from the server's thread only.
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/net/web_server.h"
#include "web/history.h"
#include "web/picture.h"
#include "web/radio_state.h"
#include "web/request_policy.h"

namespace host {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using HttpRequest = http::request<http::empty_body>;
using Shared = std::shared_ptr<const std::string>;

// What a viewer is told by the server's thread.
class ViewerLink {
 public:
  virtual ~ViewerLink() = default;
  virtual void picture_changed() = 0;
  virtual void send_text(Shared message) = 0;
};

struct WebServer::Core {
  Core(HostClock& the_clock, const WebServerSettings& the_settings, web::ServedAddress where)
      : clock(the_clock), settings(the_settings), served(std::move(where)) {}

  HostClock& clock;  // now_us() only, which any thread may call
  const WebServerSettings& settings;
  web::ServedAddress served;  // its port set once bound

  // The hand-over from the main flow, under `mutex`.
  struct Incoming {
    std::shared_ptr<const web::Frame> frame;
    std::shared_ptr<const web::RadioState> radio;
    std::optional<std::string> notice;
    web::History points;  // a window's worth: nobody may take them for a long while
  };
  std::mutex mutex;
  Incoming incoming;
  bool wake_posted = false;
  // The server looks at the picture again at its turn: until then a new one needs no wake.
  // It keeps its turns for kQuietTurns after the last change, so that a picture that keeps
  // changing costs the main flow no wake of the server's thread.
  static constexpr unsigned kQuietTurns = 15;
  bool picture_look_coming = false;
  unsigned quiet_turns = 0;
  // Keys for the main flow, under `keys_mutex`; key_fd (an eventfd) is readable while any wait.
  std::mutex keys_mutex;
  std::vector<screen::HostKey> keys;
  int key_fd = -1;
  std::atomic<size_t> connection_count{0}, viewer_count{0};
  // A viewer joined: the main flow is to hand over the picture now, though it may not have
  // changed (none is copied while nobody watches).
  std::atomic<bool> frame_wanted{false};

  // The server's thread.
  size_t connections = 0;
  size_t refusing = 0;  // connections past the limit, being told so

  std::shared_ptr<const web::Frame> frame;
  std::shared_ptr<const web::RadioState> radio;
  std::string notice;
  web::History history;
  std::set<ViewerLink*> viewers;

  // Last, so that it goes first: the sessions still in it at the end use what is above.
  asio::io_context io{1};
  asio::steady_timer picture_look{io};
  std::optional<tcp::acceptor> acceptor;
  std::thread thread;

  // What the main flow handed over; the picture only at its turn (`picture_turn`) or when no
  // turn is coming.
  void take_incoming(bool picture_turn);
  // The radio as the main flow last handed it over (it posts no wake for it).
  std::shared_ptr<const web::RadioState> latest_radio();
  // The points handed over into the history, each told to the viewers: before the history is
  // read (the main flow posts no wake for them while nobody watches).
  void take_points();
  void add_points(const web::History& points);
  void accept();
  void push_key(const screen::HostKey& key);
  void want_frame();
  // The picture message that brings a viewer from `from` (null: nothing yet) to `frame`,
  // encoded once for all the viewers at the same place.
  Shared picture_from(const web::Frame* from);
  void add_viewer(ViewerLink* viewer);
  void remove_viewer(ViewerLink* viewer);

 private:
  Shared whole_;
  std::map<uint64_t, Shared> changes_;  // by the generation they start from
};

// A connection's place in the count, given back when the last holder goes.
class ConnectionSlot {
 public:
  explicit ConnectionSlot(WebServer::Core& core) : core_(&core) {
    ++core_->connections;
    core_->connection_count = core_->connections;
  }
  ConnectionSlot(ConnectionSlot&& other) noexcept : core_(std::exchange(other.core_, nullptr)) {}
  ConnectionSlot& operator=(ConnectionSlot&&) = delete;
  ~ConnectionSlot() {
    if (!core_) return;
    --core_->connections;
    core_->connection_count = core_->connections;
  }

 private:
  WebServer::Core* core_;
};

// An HTTP connection: requests answered one by one until it closes or becomes a viewer.
void start_http_session(WebServer::Core& core, tcp::socket socket, ConnectionSlot slot);
// A WebSocket viewer, from its upgrade request on.
void start_viewer(WebServer::Core& core, beast::tcp_stream stream, HttpRequest request, ConnectionSlot slot);
// A connection past the limit: told 503 and closed.
void refuse_connection(WebServer::Core& core, tcp::socket socket);

}  // namespace host
