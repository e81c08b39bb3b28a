#pragma once
#include <SDL.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "host/host_clock.h"
#include "host/sdl_input.h"
#include "pc/event_source.h"
#include "pc/machine.h"
#include "screen/display.h"
#include "screen/keyboard.h"

namespace host {

// The graphics screen in an SDL window: 800 x 600 at scale 1, resizable by whole numbers
// with square pixels, centred. It lives in the main flow: each waiting point of the
// machine polls it, which takes in window and key events and shows the framebuffer through
// the palette when it has changed, at most once per display frame. While it is open the
// clock waits in SDL's event wait, so that window events wake the program and an idle
// program sleeps.
class SdlWindow final : public screen::Display, public pc::EventSource {
 public:
  SdlWindow(pc::Machine& machine, HostClock& clock, screen::Keyboard& keyboard);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // What the close button does; until one is given, the program ends with exit code 0.
  void set_close_action(std::function<void()> action) { close_action_ = std::move(action); }

  bool open(const screen::Framebuffer& frame, std::string& why) override;
  void close() override;
  bool is_open() const { return window_ != nullptr; }

  void poll() override;
  // When a changed picture is due on the screen.
  uint64_t next_event_us() const override;

  // The event wait that the clock uses while the window is open.
  void wait_for_events(uint64_t deadline_us);

 private:
  bool start(std::string& why);
  void handle(const SDL_Event& event);
  bool present_due() const;
  void present();

  pc::Machine& machine_;
  HostClock& clock_;
  SdlInput input_;
  std::function<void()> close_action_;
  const screen::Framebuffer* frame_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  bool video_started_ = false;
  uint32_t wake_event_ = 0;
  uint64_t frame_interval_us_ = 16'667;
  uint64_t next_present_us_ = 0;
  uint64_t presented_generation_ = 0;
  bool redraw_ = true;          // the window lost its picture (exposed, resized)
  bool took_events_ = false;    // poll took events in since the last wait
  std::vector<SDL_Event> waited_;  // events the wait took off the queue, for poll
  std::vector<uint32_t> rgb_;
  // MPCONSOLE_TRACE_PRESENT=path: one line a presented region, "<monotonic us> <first row> <last row>",
  // for the benchmark.
  std::FILE* trace_ = nullptr;
};

}  // namespace host
