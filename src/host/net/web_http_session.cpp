// The browser view's HTTP side: each request's head read within the caps, checked (Host,
// token), and answered from the embedded page, the radio or the history; an upgrade to /ws
// becomes a viewer.
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <charconv>
#include <chrono>
#include <iterator>

#include "host/host_clock.h"
#include "host/net/web_core.h"
#include "page/files.h"

namespace host {

namespace {

using Response = http::response<http::string_body>;

uint64_t unix_ms() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Null means the query is to be refused, while a missing `seconds` means the longest span. The
// whole text must be digits: "60" gives 60; "60x" stops short of its end, "-5" and an empty value
// do not parse, "0" is below 1, and a number too big for unsigned sets the error.
std::optional<unsigned> history_seconds(std::string_view query) {
  const std::optional<std::string_view> text = web::query_value(query, "seconds");
  if (!text) return web::History::kMaxSeconds;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size() || value < 1 ||
      value > web::History::kMaxSeconds)
    return std::nullopt;
  return value;
}

// Kept alive by the handler of the operation under way, which holds a shared_ptr to it. One
// operation is started at a time; when a handler starts no further one, the session goes, and its
// slot with it.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(WebServer::Core& core, tcp::socket socket, ConnectionSlot slot)
      : core_(core), stream_(std::move(socket)), slot_(std::move(slot)) {}

  void read_request() {
    // A parser takes one message, so each request gets a new one; this ends the life of the
    // previous request and of the views into it. `buffer_` is kept, since it may already hold the
    // start of the next request.
    parser_.emplace();
    parser_->header_limit(static_cast<uint32_t>(core_.settings.max_head_bytes));
    // One deadline for the idle time before a request and for the reading of its head; a head sent
    // in drips does not extend it.
    stream_.expires_after(std::chrono::seconds(core_.settings.idle_s));
    http::async_read_header(stream_, buffer_, *parser_,
                            [self = shared_from_this()](beast::error_code ec, size_t) { self->on_head(ec); });
  }

 private:
  void on_head(beast::error_code ec) {
    // Tested before the general case below, which is of the same error category and would answer
    // 400. The parser stopped inside the head, so where a next request would begin is unknown and
    // the connection must close.
    if (ec == http::error::header_limit)
      return answer(http::status::request_header_fields_too_large, "request head too large\n", true);
    // Any error of the HTTP parser's category means malformed bytes, except these two: the client
    // closed between requests or in the middle of one, and that goes to close() without an answer.
    if (ec && ec.category() == http::make_error_code(http::error::bad_target).category() &&
        ec != http::error::end_of_stream && ec != http::error::partial_message)
      return answer(http::status::bad_request, "not an HTTP request\n", true);
    if (ec) return close();  // gone, or idle past the limit
    const HttpRequest& request = parser_->get();
    if (static_cast<size_t>(std::distance(request.begin(), request.end())) > core_.settings.max_header_fields)
      return answer(http::status::request_header_fields_too_large, "too many header fields\n", true);
    // Only the head is read. A body would stay in the stream and be parsed as the next request, so
    // it is refused and the connection closed. "Content-Length: 0" passes.
    if (parser_->chunked() || parser_->content_length().value_or(0) > 0)
      return answer(http::status::payload_too_large, "requests carry no body\n", true);
    serve(request);
  }

  void serve(const HttpRequest& request) {
    const std::string_view host = request[http::field::host];
    // Checked before method, token and path, so a request under another Host learns nothing of
    // those.
    if (!web::host_allowed(core_.served, host))
      return answer(http::status::forbidden, "Host is not this view's address\n");
    if (request.method() != http::verb::get) {
      Response& r = start(http::status::method_not_allowed, "only GET\n");
      r.set(http::field::allow, "GET");
      return send();
    }
    const std::string_view target = request.target();
    // Comes before the path is looked at, so the page's files, the API and the upgrade all need
    // the token when one is set.
    if (core_.settings.token) {
      const web::TokenCheck check = web::check_token(
          *core_.settings.token, request[http::field::authorization], request[http::field::cookie], target);
      if (check.kind == web::TokenCheck::Missing) {
        Response& r = start(http::status::unauthorized, "token needed\n");
        r.set(http::field::www_authenticate, "Bearer");
        return send();
      }
      // The answer hands over the cookie and sends the browser to `check.location`; its next
      // request can then show the token by cookie.
      if (check.kind == web::TokenCheck::Redirect) {
        Response& r = start(http::status::see_other, "");
        r.set(http::field::location, check.location);
        r.set(http::field::set_cookie, web::token_cookie(*core_.settings.token));
        return send();
      }
    }
    const web::Target parts = web::split_target(target);
    if (parts.path == "/ws") return upgrade(request, host);
    if (parts.path == "/api/radio") return radio();
    if (parts.path == "/api/history.csv") return history(parts.query);
    // "/" looks up "index.html", "/a.css" looks up "a.css".
    const std::optional<page::File> file =
        page::find_file(parts.path == "/" ? "index.html" : parts.path.substr(1));
    if (!file) return answer(http::status::not_found, "no such page\n");
    Response& r = start(http::status::ok, std::string(file->body));
    r.set(http::field::content_type, file->content_type);
    send();
  }

  void upgrade(const HttpRequest& request, std::string_view host) {
    if (!beast::websocket::is_upgrade(request))
      return answer(http::status::bad_request, "a WebSocket upgrade only\n");
    const auto origin = request.find(http::field::origin);
    // No Origin header is passed on as null, distinct from one that is present but empty.
    const std::optional<std::string_view> origin_text =
        origin == request.end() ? std::nullopt : std::optional<std::string_view>(origin->value());
    if (!web::origin_allowed(origin_text, host))
      return answer(http::status::forbidden, "not this page's origin\n");
    // The head's deadline still runs on this stream and would cut the viewer off if it went along.
    stream_.expires_never();
    // `host` and the origin point into the request, so release() comes after their last use. The
    // slot moves too: the connection stays counted once. With no operation under way, this session
    // ends when the handler returns.
    start_viewer(core_, std::move(stream_), parser_->release(), std::move(slot_));
  }

  void radio() {
    static const web::RadioState kNothingYet{};
    const std::shared_ptr<const web::RadioState> radio = core_.latest_radio();
    const web::RadioState& state = radio ? *radio : kNothingYet;
    Response& r =
        start(http::status::ok, web::radio_json(state, core_.notice, core_.clock.now_us(), unix_ms()));
    r.set(http::field::content_type, "application/json");
    r.set(http::field::cache_control, "no-store");
    send();
  }

  void history(std::string_view query) {
    const std::optional<unsigned> seconds = history_seconds(query);
    if (!seconds) return answer(http::status::bad_request, "seconds: 1 to 600\n");
    // Without this the CSV would lack the points handed over since they were last taken.
    core_.take_points();
    Response& r = start(http::status::ok, core_.history.csv(*seconds, unix_ms()));
    r.set(http::field::content_type, "text/csv");
    r.set(http::field::cache_control, "no-store");
    send();
  }

  // Replaces the whole response, so no field of the previous answer is left. Callers may then
  // change fields, and must call send() last. Keep-alive follows the current request, so `parser_`
  // must still hold it.
  Response& start(http::status status, std::string body) {
    response_ = Response(status, 11);
    response_.set(http::field::content_type, "text/plain");
    // No other site may frame the page (and take the keys typed into it) or guess its types.
    response_.set(http::field::x_frame_options, "DENY");
    response_.set("Content-Security-Policy", "frame-ancestors 'none'");
    response_.set("X-Content-Type-Options", "nosniff");
    response_.body() = std::move(body);
    response_.keep_alive(parser_->get().keep_alive());
    return response_;
  }

  void answer(http::status status, const char* text, bool then_close = false) {
    start(status, text);
    if (then_close) response_.keep_alive(false);
    send();
  }

  void send() {
    // Sets Content-Length from the body, so the body must be final here; on a kept connection the
    // client finds the answer's end by it.
    response_.prepare_payload();
    stream_.expires_after(std::chrono::seconds(core_.settings.idle_s));
    // `response_` is a member because the write refers to it until the handler runs. The next
    // request is read only after that, so requests sent ahead are answered in order.
    http::async_write(stream_, response_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->close();
      if (!self->response_.keep_alive()) return self->close_after_answer();
      self->read_request();
    });
  }

  void close() { stream_.close(); }

  // What the client still sends is read and dropped until it closes its side (or the time is
  // up): closed at once, its unread bytes would reset the connection, and the answer with it.
  void close_after_answer() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    // Set once, not at each read in drain(), so a client that keeps sending is still cut off after
    // 2 s.
    stream_.expires_after(std::chrono::seconds(2));
    drain();
  }
  void drain() {
    stream_.async_read_some(asio::buffer(sink_), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->close();
      self->drain();
    });
  }

  WebServer::Core& core_;
  beast::tcp_stream stream_;
  ConnectionSlot slot_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> parser_;
  Response response_;
  char sink_[512];
};

// Told 503 at once; its request, if one comes, is read and dropped until it closes or the
// time runs out, so that the answer is not lost to a reset.
class Refusal : public std::enable_shared_from_this<Refusal> {
 public:
  // Takes no ConnectionSlot: it counts in `refusing`, not in `connections`, from here until its
  // last handler is gone.
  Refusal(WebServer::Core& core, tcp::socket socket) : core_(core), stream_(std::move(socket)) {
    ++core_.refusing;
  }
  ~Refusal() { --core_.refusing; }

  void run() {
    // Covers the write and the draining together.
    stream_.expires_after(std::chrono::seconds(2));
    asio::async_write(stream_, asio::buffer(kAnswer),
                      [self = shared_from_this()](beast::error_code ec, size_t) {
                        if (ec) return;
                        beast::error_code ignored;
                        self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                        self->drain();
                      });
  }

 private:
  // Content-Length is written by hand: "too many connections" is 20 bytes, and the two must change
  // together.
  static constexpr std::string_view kAnswer =
      "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 20\r\n"
      "Connection: close\r\n\r\ntoo many connections";

  void drain() {
    // On an error no new read starts, the last holder goes, and destroying the stream closes the
    // socket.
    stream_.async_read_some(asio::buffer(sink_), [self = shared_from_this()](beast::error_code ec, size_t) {
      if (!ec) self->drain();
    });
  }

  WebServer::Core& core_;
  beast::tcp_stream stream_;
  char sink_[512];
};

}  // namespace

// shared_from_this() needs an owning shared_ptr, so the first read cannot start in the
// constructor. The pointer made here is dropped at once; the pending read's handler holds the
// session from then on.
void start_http_session(WebServer::Core& core, tcp::socket socket, ConnectionSlot slot) {
  std::make_shared<HttpSession>(core, std::move(socket), std::move(slot))->read_request();
}

void refuse_connection(WebServer::Core& core, tcp::socket socket) {
  std::make_shared<Refusal>(core, std::move(socket))->run();
}

}  // namespace host
