#pragma once
// Clients of the browser view's server for its tests: a raw TCP one for requests of any shape,
// and a WebSocket viewer as a script would be.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// GCC with the address sanitizer sees an optional in Beast's response parser as maybe unset.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#pragma GCC diagnostic pop
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

namespace web_clients {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;
using namespace std::chrono_literals;

// Polls `done` until it holds or the (generous) time is up.
template <typename Done>
inline bool eventually(Done done, std::chrono::milliseconds limit = 20s) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A plain TCP client with a receive time limit, so that a server that never answers fails the
// test instead of hanging it.
class RawClient {
 public:
  explicit RawClient(uint16_t port, int receive_buffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (receive_buffer > 0) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    timeval limit{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawClient() { close(fd_); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  void send(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return;  // the server may close before it has all of it
      at += static_cast<size_t>(n);
    }
  }

  struct Response {
    int status = 0;
    std::string head, body;
  };
  // One response: its head, then as many body bytes as Content-Length says.
  Response response() {
    while (buffer_.find("\r\n\r\n") == std::string::npos && fill()) {
    }
    Response r;
    const size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) return r;
    r.head = buffer_.substr(0, end + 4);
    buffer_.erase(0, end + 4);
    r.status = std::atoi(r.head.c_str() + 9);
    const size_t length_at = r.head.find("Content-Length: ");
    const size_t length = length_at == std::string::npos ? 0 : std::stoul(r.head.substr(length_at + 16));
    while (buffer_.size() < length && fill()) {
    }
    r.body = buffer_.substr(0, length);
    buffer_.erase(0, std::min(length, buffer_.size()));
    return r;
  }
  // Whether the server closed the connection (end of stream or reset) with nothing more to say.
  bool closed() {
    char byte;
    const ssize_t n = recv(fd_, &byte, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
  }
  int fd() const { return fd_; }

 private:
  bool fill() {
    char bytes[4096];
    const ssize_t n = recv(fd_, bytes, sizeof bytes, 0);
    if (n <= 0) return false;
    buffer_.append(bytes, static_cast<size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

inline std::string get(uint16_t port, const std::string& target, const std::string& more_headers = "") {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" + more_headers +
         "\r\n";
}

inline std::string upgrade(uint16_t port, const std::string& origin_header) {
  return get(port, "/ws",
             "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
                 origin_header);
}

// A viewer as a script would be: Beast's client, no deflate offered, the page's Origin.
class Viewer {
 public:
  // `deflate`: offers permessage-deflate, as a browser does; deflated() says whether it was taken.
  explicit Viewer(uint16_t port, bool deflate = false) : ws_(io_) {
    beast::get_lowest_layer(ws_).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    const std::string host = "127.0.0.1:" + std::to_string(port);
    ws_.set_option(websocket::stream_base::decorator(
        [host](websocket::request_type& r) { r.set(beast::http::field::origin, "http://" + host); }));
    if (deflate) {
      websocket::permessage_deflate offer;
      offer.client_enable = true;
      ws_.set_option(offer);
    }
    websocket::response_type answer;
    ws_.handshake(answer, host, "/ws");
    deflated_ =
        answer[beast::http::field::sec_websocket_extensions].find("permessage-deflate") != std::string::npos;
  }
  bool deflated() const { return deflated_; }
  // The next message; empty with `error` set when the connection ended.
  std::string read(bool* binary = nullptr) {
    beast::flat_buffer buffer;
    beast::error_code ec;
    ws_.read(buffer, ec);
    error = ec;
    if (binary) *binary = ws_.got_binary();
    return ec ? std::string() : beast::buffers_to_string(buffer.data());
  }
  json read_json() { return json::parse(read(), nullptr, false); }
  // Whether nothing arrives for this long.
  bool quiet_for(std::chrono::milliseconds time) {
    pollfd p{beast::get_lowest_layer(ws_).native_handle(), POLLIN, 0};
    return ::poll(&p, 1, static_cast<int>(time.count())) == 0;
  }
  void write_text(const std::string& text) {
    ws_.text(true);
    ws_.write(asio::buffer(text), error);
  }
  beast::error_code error;

 private:
  asio::io_context io_;
  websocket::stream<tcp::socket> ws_;
  bool deflated_ = false;
};

}  // namespace web_clients
