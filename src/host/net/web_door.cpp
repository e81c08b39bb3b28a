#include "host/net/web_door.h"

#include <poll.h>

#include <chrono>

#include "host/host_clock.h"
#include "screen/key_table.h"

namespace host {

namespace {

// Writes show in the radio's state without a confirmation; they are looked for this often.
constexpr uint64_t kRadioLookUs = 100'000;
constexpr uint8_t kHistoryMeterCodes[web::kHistoryMeters] = {cat::kMainSMeter, cat::kPoMeter, cat::kSwrMeter,
                                                             cat::kAlcMeter};

uint64_t unix_ms_now() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

WebDoor::WebDoor(const screen::Framebuffer& frame, const mp::link::Notices& notices,
                 const rigctl::RadioView& view, screen::Keyboard& keyboard, HostClock& clock,
                 WebServerSettings settings)
    : frame_(frame),
      notices_(notices),
      view_(view),
      keyboard_(keyboard),
      clock_(clock),
      server_(clock, std::move(settings)) {}

WebDoor::~WebDoor() {
  if (!watching_) return;
  clock_.remove_hook(this);
  clock_.unwatch(server_.key_fd());
}

pc::Outcome WebDoor::start() {
  pc::Outcome started = server_.start();
  if (!started) return started;
  if (!clock_.watch(server_.key_fd(), POLLIN, [this](short) { keys_ready_ = true; }))
    return pc::Outcome::failed("web view: its keys cannot be watched");
  watching_ = true;
  clock_.add_hook(this);
  const uint64_t now = clock_.now_us();
  publish_frame(now);
  publish_radio(now);
  return pc::Outcome::done();
}

void WebDoor::poll() {
  if (!watching_) return;
  const uint64_t now = clock_.look();
  if (keys_ready_) {
    keys_ready_ = false;
    for (const screen::HostKey& key : server_.take_keys()) screen::deliver(keyboard_, key);
  }
  // At once for a viewer that joins; else in the waits.
  if (server_.take_frame_wanted() && frame_.generation() != sent_frame_->generation) publish_frame(now);
  if (notices_.version() != notice_version_) {
    notice_version_ = notices_.version();
    server_.publish_notice(notices_.current());
  }
  publish_radio(now);
}

// The picture is copied only while someone watches.
uint64_t WebDoor::before_wait(uint64_t now_us, uint64_t until_us) {
  if ((now_us >= frame_due_us_ || until_us > frame_due_us_) && frame_.generation() != sent_frame_->generation &&
      server_.viewers() > 0)
    publish_frame(now_us);
  return until_us;
}

void WebDoor::publish_frame(uint64_t now_us) {
  sent_frame_ = std::make_shared<const web::Frame>(web::copy_frame(frame_, sent_frame_.get()));
  frame_due_us_ = now_us + kFrameEveryUs;
  server_.publish_frame(sent_frame_);
}

// Cheap at every waiting point: the whole state is copied only when a confirmation moved (a
// reply came) or the radio stopped or began answering, and now and then for the writes shown.
void WebDoor::publish_radio(uint64_t now_us) {
  bool moved = view_.answering() != answering_ || now_us - radio_checked_us_ >= kRadioLookUs;
  for (rigctl::Item item = 0; item < rigctl::kItemCount && !moved; ++item)
    moved = view_.confirmed_at(item) != confirmed_[item];
  if (!moved && sent_radio_) return;
  radio_checked_us_ = now_us;
  answering_ = view_.answering();
  for (rigctl::Item item = 0; item < rigctl::kItemCount; ++item) confirmed_[item] = view_.confirmed_at(item);
  auto state = std::make_shared<const web::RadioState>(web::radio_state(view_));
  if (sent_radio_ && *state == *sent_radio_) return;
  note_pass(now_us);
  sent_radio_ = std::move(state);
  server_.publish_radio(sent_radio_);
}

// A pass: the main S-meter reading was confirmed again.
void WebDoor::note_pass(uint64_t now_us) {
  const std::optional<uint64_t> at = view_.confirmed_at(*rigctl::meter_item(cat::kMainSMeter));
  if (!at || at == pass_us_) return;
  pass_us_ = at;
  web::Point point;
  point.t_ms = unix_ms_now() - std::min(now_us - *at, now_us) / 1000;
  for (size_t i = 0; i < web::kHistoryMeters; ++i) point.values[i] = view_.meter(kHistoryMeterCodes[i]);
  server_.add_point(point);
}

}  // namespace host
