#include "host/net/web_server.h"

#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <cstring>

#include "host/host_clock.h"
#include "host/net/listening_socket.h"
#include "host/net/web_core.h"
#include "rigctl/listen_address.h"
#include "web/messages.h"

namespace host {

namespace {
constexpr int kBacklog = 32;
// Keys a viewer typed that the main flow has not taken yet: past this they are dropped.
constexpr size_t kMaxWaitingKeys = 1024;
}  // namespace

WebServer::WebServer(HostClock& clock, WebServerSettings settings)
    : clock_(clock), settings_(std::move(settings)) {
  rigctl::ListenAddress where{settings_.address, settings_.port};
  core_ =
      std::make_unique<Core>(clock_, settings_, web::ServedAddress{settings_.address, 0, where.loopback()});
}

WebServer::~WebServer() {
  if (core_->thread.joinable()) {
    core_->io.stop();
    core_->thread.join();
  }
  core_.reset();  // sessions left in the io_context go before the descriptor below
  if (key_fd_ >= 0) ::close(key_fd_);
}

pc::Outcome WebServer::start() {
  const ListeningSocket listening = listen_on("web view", settings_.address, settings_.port, kBacklog);
  if (listening.fd < 0) return pc::Outcome::failed(listening.why);
  port_ = listening.port;
  key_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (key_fd_ < 0) {
    ::close(listening.fd);
    return pc::Outcome::failed(std::string("web view: ") + std::strerror(errno));
  }
  core_->key_fd = key_fd_;
  const bool ipv6 = settings_.address.find(':') != std::string::npos;
  // The served address is known only now, for a port asked as 0.
  core_->served.port = port_;
  boost::system::error_code ec;
  core_->acceptor.emplace(core_->io);
  core_->acceptor->assign(ipv6 ? tcp::v6() : tcp::v4(), listening.fd, ec);
  if (ec) {
    ::close(listening.fd);
    return pc::Outcome::failed("web view: " + ec.message());
  }
  core_->accept();
  core_->thread = std::thread([core = core_.get()] { core->io.run(); });
  pthread_setname_np(core_->thread.native_handle(), kThreadName);  // as top and ps show it
  return pc::Outcome::done();
}

void WebServer::wake_server() {
  if (core_->wake_posted || !core_->thread.joinable()) return;
  core_->wake_posted = true;
  asio::post(core_->io, [core = core_.get()] { core->take_incoming(false); });
}

// A picture handed over while the server's next look is coming waits for it: the main flow
// may hand over every change, and the server is woken at most once a turn.
void WebServer::publish_frame(std::shared_ptr<const web::Frame> frame) {
  const std::lock_guard lock(core_->mutex);
  core_->incoming.frame = std::move(frame);
  if (!core_->picture_look_coming) wake_server();
}

// No wake: the radio is read only when a request asks for it.
void WebServer::publish_radio(std::shared_ptr<const web::RadioState> radio) {
  const std::lock_guard lock(core_->mutex);
  core_->incoming.radio = std::move(radio);
}

void WebServer::publish_notice(std::string notice) {
  const std::lock_guard lock(core_->mutex);
  core_->incoming.notice = std::move(notice);
  wake_server();
}

// A wake only while someone watches the points come; else they wait for the history's next reader.
void WebServer::add_point(const web::Point& point) {
  const std::lock_guard lock(core_->mutex);
  core_->incoming.points.add(point);
  if (core_->viewer_count > 0) wake_server();
}

std::vector<screen::HostKey> WebServer::take_keys() {
  uint64_t count = 0;
  if (key_fd_ >= 0 && ::read(key_fd_, &count, sizeof count) < 0) count = 0;
  const std::lock_guard lock(core_->keys_mutex);
  return std::exchange(core_->keys, {});
}

// Looked at first: the main flow asks at every waiting point, and a viewer joins now and then.
bool WebServer::take_frame_wanted() {
  return core_->frame_wanted.load() && core_->frame_wanted.exchange(false);
}

size_t WebServer::connections() const {
  return core_->connection_count;
}
size_t WebServer::viewers() const {
  return core_->viewer_count;
}

void WebServer::Core::take_incoming(bool picture_turn) {
  Incoming in;
  bool look_again = false;
  {
    const std::lock_guard lock(mutex);
    // A picture not taken now stays for the turn that is coming.
    std::shared_ptr<const web::Frame> waiting = std::move(incoming.frame);
    if (picture_turn || !picture_look_coming) {
      quiet_turns = waiting ? 0 : quiet_turns + 1;
      // Turns only for viewers: a picture handed over while nobody watches is kept for the next
      // one's hello, and the thread sleeps on.
      picture_look_coming = !viewers.empty() && (waiting || (picture_turn && quiet_turns < kQuietTurns));
      look_again = picture_look_coming;
      in.frame = std::move(waiting);
    }
    in.radio = std::move(incoming.radio);
    in.notice = std::exchange(incoming.notice, std::nullopt);
    in.points = std::exchange(incoming.points, {});
    incoming.frame = std::move(waiting);
    wake_posted = false;
  }
  if (look_again) {
    // The next picture is looked at a turn from now, whatever comes meanwhile.
    picture_look.expires_after(std::chrono::milliseconds(settings.picture_every_ms));
    picture_look.async_wait([this](boost::system::error_code ec) {
      if (!ec) take_incoming(true);
    });
  }
  if (in.radio) radio = std::move(in.radio);
  if (in.notice && *in.notice != notice) {
    notice = std::move(*in.notice);
    const Shared message = std::make_shared<const std::string>(web::notice_message(notice));
    for (ViewerLink* v : viewers) v->send_text(message);
  }
  add_points(in.points);
  if (in.frame) {
    frame = std::move(in.frame);
    whole_.reset();
    changes_.clear();
    for (ViewerLink* v : viewers) v->picture_changed();
  }
}

std::shared_ptr<const web::RadioState> WebServer::Core::latest_radio() {
  const std::lock_guard lock(mutex);
  if (incoming.radio) radio = std::move(incoming.radio);
  return radio;
}

void WebServer::Core::take_points() {
  web::History points;
  {
    const std::lock_guard lock(mutex);
    points = std::exchange(incoming.points, {});
  }
  add_points(points);
}

void WebServer::Core::add_points(const web::History& points) {
  for (const web::Point& p : points.points()) {
    history.add(p);
    if (viewers.empty()) continue;
    const Shared message = std::make_shared<const std::string>(web::point_message(p));
    for (ViewerLink* v : viewers) v->send_text(message);
  }
}

void WebServer::Core::accept() {
  acceptor->async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      if (connections < settings.max_connections) {
        start_http_session(*this, std::move(socket), ConnectionSlot(*this));
      } else if (refusing < settings.max_connections) {
        refuse_connection(*this, std::move(socket));
      }  // else the socket closes here: a flood gets no answer
    }
    accept();
  });
}

namespace {
void wake_main_flow(int fd) {
  const uint64_t one = 1;
  if (::write(fd, &one, sizeof one) < 0) {
    // Only a counter at its limit fails, and then the main flow has its wake already.
  }
}
}  // namespace

void WebServer::Core::push_key(const screen::HostKey& key) {
  {
    const std::lock_guard lock(keys_mutex);
    if (keys.size() >= kMaxWaitingKeys) return;
    keys.push_back(key);
  }
  wake_main_flow(key_fd);
}

void WebServer::Core::want_frame() {
  frame_wanted = true;
  wake_main_flow(key_fd);
}

Shared WebServer::Core::picture_from(const web::Frame* from) {
  if (!frame) return nullptr;
  if (!from) {
    if (!whole_) whole_ = std::make_shared<const std::string>(web::whole_picture(*frame));
    return whole_;
  }
  Shared& changes = changes_[from->generation];
  if (!changes) changes = std::make_shared<const std::string>(web::changed_picture(*from, *frame));
  return changes;
}

void WebServer::Core::add_viewer(ViewerLink* viewer) {
  viewers.insert(viewer);
  viewer_count = viewers.size();
}

void WebServer::Core::remove_viewer(ViewerLink* viewer) {
  viewers.erase(viewer);
  viewer_count = viewers.size();
}

}  // namespace host
