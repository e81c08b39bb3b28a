#pragma once
#include <cstdint>
#include <memory>

#include "host/host_clock.h"
#include "host/net/web_server.h"
#include "link/notices.h"
#include "pc/event_source.h"
#include "pc/outcome.h"
#include "rigctl/radio_view.h"
#include "screen/framebuffer.h"
#include "screen/keyboard.h"

namespace host {

// The browser view's side in the main flow: at its waiting points it hands the server what
// changed (the notice, the radio) and a history point each time the main S-meter reading is
// confirmed, and gives the keyboard the keys typed in a viewer, as the window's. The picture,
// while anyone watches, goes just before the clock's waits, the ones the program takes anyway:
// in the first wait from its turn (kFrameEveryUs after the last), or sooner before a wait that
// would last past its turn, so that it never wakes the main flow of its own. Nothing is handed
// over when nothing changed.
class WebDoor final : public pc::EventSource, public WaitHook {
 public:
  static constexpr uint64_t kFrameEveryUs = 40'000;

  WebDoor(const screen::Framebuffer& frame, const mp::link::Notices& notices, const rigctl::RadioView& view,
          screen::Keyboard& keyboard, HostClock& clock, WebServerSettings settings);
  ~WebDoor() override;
  WebDoor(const WebDoor&) = delete;
  WebDoor& operator=(const WebDoor&) = delete;

  pc::Outcome start();
  void poll() override;
  uint64_t before_wait(uint64_t now_us, uint64_t until_us) override;

  uint16_t port() const { return server_.port(); }
  const WebServer& server() const { return server_; }

 private:
  void publish_frame(uint64_t now_us);
  void publish_radio(uint64_t now_us);
  void note_pass(uint64_t now_us);

  const screen::Framebuffer& frame_;
  const mp::link::Notices& notices_;
  const rigctl::RadioView& view_;
  screen::Keyboard& keyboard_;
  HostClock& clock_;
  WebServer server_;
  bool watching_ = false;
  bool keys_ready_ = false;

  std::shared_ptr<const web::Frame> sent_frame_;
  uint64_t frame_due_us_ = 0;  // the earliest time the next picture may go
  uint64_t notice_version_ = ~uint64_t{0};
  std::array<std::optional<uint64_t>, rigctl::kItemCount> confirmed_{};
  bool answering_ = true;
  uint64_t radio_checked_us_ = 0;
  std::shared_ptr<const web::RadioState> sent_radio_;
  std::optional<uint64_t> pass_us_;  // the main S-meter's last confirmation seen
};

}  // namespace host
