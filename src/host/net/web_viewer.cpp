// A browser view's WebSocket: the hello, the whole picture, then what changed, as it changes;
// its key messages go to the main flow. Each viewer's messages wait in its own queue: the
// server's thread never waits for a viewer, and one that falls behind is closed.
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>

#include "host/net/web_core.h"
#include "screen/palette.h"
#include "web/key_message.h"
#include "web/messages.h"

namespace host {

namespace {

namespace websocket = beast::websocket;
using Clock = std::chrono::steady_clock;

class Viewer final : public ViewerLink, public std::enable_shared_from_this<Viewer> {
 public:
  Viewer(WebServer::Core& core, beast::tcp_stream stream, ConnectionSlot slot)
      : core_(core),
        ws_(std::move(stream)),
        slot_(std::move(slot)),
        picture_timer_(core.io),
        stall_timer_(core.io) {}
  ~Viewer() override {
    if (joined_) core_.remove_viewer(this);
  }

  void run(HttpRequest request) {
    request_ = std::move(request);  // the accept reads it while it runs
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = std::chrono::seconds(core_.settings.handshake_s);
    limits.idle_timeout = std::chrono::seconds(60);  // a viewer that is gone: pinged, then closed
    limits.keep_alive_pings = true;
    ws_.set_option(limits);
    websocket::permessage_deflate deflate;
    deflate.server_enable = true;
    // Picture messages are short runs of few colours: the fastest level packs them nearly as
    // well as the default one, at a fraction of the time.
    deflate.compLevel = 1;
    ws_.set_option(deflate);
    ws_.read_message_max(core_.settings.max_key_message);
    // A picture goes as one frame, not in pieces of the write buffer's size.
    ws_.auto_fragment(false);
    ws_.write_buffer_bytes(64 * 1024);
    ws_.async_accept(request_, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
  }

  void picture_changed() override {
    if (!joined_ || closed_ || picture_queued_)
      return;  // it is sent from wherever the viewer is when its turn comes
    const auto due = last_picture_ + std::chrono::milliseconds(core_.settings.picture_every_ms);
    if (Clock::now() >= due) return queue_picture();
    if (picture_timer_armed_) return;
    picture_timer_armed_ = true;
    picture_timer_.expires_at(due);
    picture_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      self->picture_timer_armed_ = false;
      if (!ec && !self->closed_) self->picture_changed();
    });
  }

  void send_text(Shared message) override { queue({std::move(message), false}); }

 private:
  struct Out {
    Shared bytes;
    bool picture;
  };

  void on_accept(beast::error_code ec) {
    if (ec) return;
    joined_ = true;
    core_.take_points();  // the others are told of them before this one joins
    core_.add_viewer(this);
    send_text(std::make_shared<const std::string>(
        web::hello_message(screen::default_palette(), core_.notice, core_.history)));
    // The picture the server has may be old, copied when someone last watched: it goes now,
    // and what changed since follows once the main flow has handed over the present one.
    queue_picture();
    core_.want_frame();
    read();
  }

  void read() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->close();  // gone, or a message past the limit
      if (self->ws_.got_text()) {
        const std::string text = beast::buffers_to_string(self->in_.data());
        if (const auto key = web::key_from_message(text)) self->core_.push_key(*key);
      }
      self->in_.consume(self->in_.size());
      self->read();
    });
  }

  void queue_picture() {
    if (!core_.frame || sent_frame_ == core_.frame) return;
    Shared message = core_.picture_from(sent_frame_.get());
    sent_frame_ = core_.frame;
    if (message->size() <= 1) return;  // nothing of it differs
    last_picture_ = Clock::now();
    picture_queued_ = true;
    queue({std::move(message), true});
  }

  void queue(Out out) {
    if (closed_ || !joined_) return;
    queued_bytes_ += out.bytes->size();
    queue_.push_back(std::move(out));
    if (queued_bytes_ > core_.settings.max_queue_bytes) return close();
    write();
  }

  void write() {
    if (writing_ || queue_.empty() || closed_) return;
    writing_ = true;
    write_started_ = Clock::now();
    watch_stall();
    const Out& out = queue_.front();
    ws_.binary(out.picture);
    ws_.async_write(asio::buffer(*out.bytes),
                    [self = shared_from_this()](beast::error_code ec, size_t) { self->on_written(ec); });
  }

  // One timer, armed while writes go on rather than for each: a write under way since its stall
  // time closes the viewer, which takes nothing.
  void watch_stall() {
    if (stall_timer_armed_) return;
    stall_timer_armed_ = true;
    stall_timer_.expires_at(write_started_ + std::chrono::seconds(core_.settings.stall_s));
    stall_timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      self->stall_timer_armed_ = false;
      if (ec || self->closed_ || !self->writing_) return;
      if (Clock::now() >= self->write_started_ + std::chrono::seconds(self->core_.settings.stall_s))
        return self->close();
      self->watch_stall();
    });
  }

  void on_written(beast::error_code ec) {
    writing_ = false;
    if (ec) return close();
    const Out done = std::move(queue_.front());
    queue_.pop_front();
    queued_bytes_ -= done.bytes->size();
    if (done.picture) {
      picture_queued_ = false;
      if (core_.frame != sent_frame_) picture_changed();
    }
    write();
  }

  // Cancels what is under way: each handler then lets go of the viewer.
  void close() {
    if (closed_) return;
    closed_ = true;
    picture_timer_.cancel();
    stall_timer_.cancel();
    beast::get_lowest_layer(ws_).close();
  }

  WebServer::Core& core_;
  websocket::stream<beast::tcp_stream> ws_;
  ConnectionSlot slot_;
  asio::steady_timer picture_timer_, stall_timer_;
  HttpRequest request_;
  beast::flat_buffer in_;
  std::deque<Out> queue_;
  size_t queued_bytes_ = 0;
  bool joined_ = false, closed_ = false, writing_ = false;
  bool picture_queued_ = false, picture_timer_armed_ = false, stall_timer_armed_ = false;
  std::shared_ptr<const web::Frame> sent_frame_;
  Clock::time_point last_picture_{}, write_started_{};
};

}  // namespace

void start_viewer(WebServer::Core& core, beast::tcp_stream stream, HttpRequest request, ConnectionSlot slot) {
  std::make_shared<Viewer>(core, std::move(stream), std::move(slot))->run(std::move(request));
}

}  // namespace host
