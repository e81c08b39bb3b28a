#include "host/sdl_window.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/x11_errors.h"
#include "screen/framebuffer.h"

namespace host {
namespace {

// SDL's screenless drivers. SDL takes one of them by itself when no display is reachable;
// a picture nobody can see is a failed start then, unless it was asked for by name.
bool headless_driver(const char* name) {
  return name != nullptr && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

bool asked_for(const char* driver) {
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  return wanted != nullptr && std::strstr(wanted, driver) != nullptr;
}

// A wait for ever still looks at the queue now and then, so that a lost wake costs little.
constexpr int kLongestWaitMs = 1000;

}  // namespace

SdlWindow::SdlWindow(pc::Machine& machine, HostClock& clock, screen::Keyboard& keyboard)
    : machine_(machine), clock_(clock), input_(keyboard), close_action_([this] { machine_.exit(0); }) {}

SdlWindow::~SdlWindow() { close(); }

bool SdlWindow::open(const screen::Framebuffer& frame, std::string& why) {
  close();
  if (!start(why)) {
    close();
    return false;
  }
  frame_ = &frame;
  if (const char* path = std::getenv("MPCONSOLE_TRACE_PRESENT"); path && *path) trace_ = std::fopen(path, "w");
  rgb_.assign(frame.pixels().size(), 0);
  redraw_ = true;  // show the first picture at once
  next_present_us_ = 0;
  machine_.add_source(*this);
  clock_.set_event_wait([this](uint64_t deadline_us) { wait_for_events(deadline_us); },
                        [event = wake_event_] {
                          SDL_Event wake{};
                          wake.type = event;
                          SDL_PushEvent(&wake);
                        });
  present();
  return true;
}

bool SdlWindow::start(std::string& why) {
  // The program handles its own signals; SDL must not turn them into quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // An 800 x 600 picture at 60 frames a second is little work: the software renderer
  // draws it without a GPU driver, the same on a desktop, a remote X server or Xvfb.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  report_x_protocol_errors();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why = std::string("SDL could not start its video: ") + SDL_GetError();
    return false;
  }
  video_started_ = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (headless_driver(driver) && !asked_for(driver)) {
    why = std::string("no display is reachable (SDL fell back to its ") + driver +
          " driver; is DISPLAY or WAYLAND_DISPLAY set?)";
    return false;
  }
  window_ = SDL_CreateWindow("mpconsole", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, screen::kScreenWidth,
                             screen::kScreenHeight, SDL_WINDOW_RESIZABLE);
  if (!window_) {
    why = std::string("SDL could not make the window: ") + SDL_GetError();
    return false;
  }
  SDL_SetWindowMinimumSize(window_, screen::kScreenWidth, screen::kScreenHeight);
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    why = std::string("SDL could not draw in the window: ") + SDL_GetError();
    return false;
  }
  // Whole-number scales only, centred, square pixels.
  SDL_RenderSetLogicalSize(renderer_, screen::kScreenWidth, screen::kScreenHeight);
  SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               screen::kScreenWidth, screen::kScreenHeight);
  if (!texture_) {
    why = std::string("SDL could not make the picture: ") + SDL_GetError();
    return false;
  }
  SDL_DisplayMode mode;
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) {
    frame_interval_us_ = 1'000'000u / static_cast<uint64_t>(mode.refresh_rate);
  }
  wake_event_ = SDL_RegisterEvents(1);
  SDL_StartTextInput();
  return true;
}

void SdlWindow::close() {
  if (frame_) {
    clock_.set_event_wait({}, {});
    machine_.remove_source(*this);
    frame_ = nullptr;
  }
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  waited_.clear();
  if (trace_) std::fclose(trace_);
  trace_ = nullptr;
  if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_started_ = false;
}

void SdlWindow::wait_for_events(uint64_t deadline_us) {
  // Keys just taken in may be what the caller waits for: let it look first.
  if (took_events_) {
    took_events_ = false;
    return;
  }
  const uint64_t now = clock_.now_us();
  if (deadline_us <= now) return;
  const uint64_t span_ms = (deadline_us - now + 999) / 1000;
  const int timeout_ms = static_cast<int>(std::min<uint64_t>(span_ms, kLongestWaitMs));
  SDL_Event event;
  if (SDL_WaitEventTimeout(&event, timeout_ms) == 1) waited_.push_back(event);
}

void SdlWindow::poll() {
  if (!frame_) return;
  std::vector<SDL_Event> events;
  events.swap(waited_);
  SDL_Event event;
  while (SDL_PollEvent(&event) == 1) events.push_back(event);
  for (const SDL_Event& e : events) {
    if (e.type != wake_event_) took_events_ = true;
    handle(e);
    if (!frame_) return;  // the close action closed the window
  }
  if (present_due()) present();
}

void SdlWindow::handle(const SDL_Event& event) {
  if (input_.handle(event)) return;
  if (event.type == SDL_QUIT) {
    close_action_();
  } else if (event.type == SDL_WINDOWEVENT) {
    const auto what = event.window.event;
    if (what == SDL_WINDOWEVENT_EXPOSED || what == SDL_WINDOWEVENT_SIZE_CHANGED || what == SDL_WINDOWEVENT_RESTORED) {
      redraw_ = true;
    }
  }
}

bool SdlWindow::present_due() const {
  return frame_ && (redraw_ || frame_->generation() != presented_generation_);
}

uint64_t SdlWindow::next_event_us() const { return present_due() ? next_present_us_ : pc::kNever; }

void SdlWindow::present() {
  const uint64_t now = clock_.now_us();
  if (now < next_present_us_) return;
  next_present_us_ = now + frame_interval_us_;
  presented_generation_ = frame_->generation();
  redraw_ = false;

  const auto& palette = screen::default_palette();
  const auto& pixels = frame_->pixels();
  for (size_t i = 0; i < pixels.size(); ++i) {
    const screen::Rgb c = palette[pixels[i]];
    rgb_[i] = 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
  }
  SDL_UpdateTexture(texture_, nullptr, rgb_.data(), screen::kScreenWidth * 4);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
  if (trace_) std::fprintf(trace_, "%llu 0 %d\n", static_cast<unsigned long long>(clock_.now_us()), screen::kScreenHeight - 1);
}

}  // namespace host
