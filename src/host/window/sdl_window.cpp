#include "host/window/sdl_window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/window/x11_errors.h"
#include "screen/framebuffer.h"
#include "screen/palette.h"

namespace host {
namespace {

constexpr int kWidth = screen::kScreenWidth, kHeight = screen::kScreenHeight;

// SDL's screenless drivers. SDL takes one of them by itself when no display is reachable;
// a picture nobody can see is a failed start then, unless it was asked for by name.
bool headless_driver(const char* name) {
  return name != nullptr && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

bool asked_for(const char* driver) {
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  return wanted != nullptr && std::strstr(wanted, driver) != nullptr;
}

// SDL's event pump runs when the display connection has input, and at least this often for
// its own housekeeping (keeping the screen saver off).
constexpr uint64_t kPumpAtLeastEveryUs = 1'000'000;
// After events, one more look this much later: an input method may answer a key late.
constexpr uint64_t kFollowUpUs = 20'000;
// With no descriptor to sleep on (not on X), the wait looks at the window this often.
constexpr uint64_t kNoConnectionLookUs = 10'000;
// What a present may cost, at most, so that it goes out only in a wait that has the time:
// a fixed part (the round trip to the display) and the pixels converted and sent.
constexpr uint64_t kPresentBaseUs = 300;
constexpr uint64_t kPresentPixelsPerUs = 250;

}  // namespace

SdlWindow::SdlWindow(pc::Machine& machine, HostClock& clock, screen::Keyboard& keyboard)
    : machine_(machine),
      clock_(clock),
      input_(keyboard),
      close_action_([this] { machine_.exit(0); }),
      lost_action_([this] { machine_.exit(1); }) {}

SdlWindow::~SdlWindow() {
  close();
}

pc::Outcome SdlWindow::open(const screen::Framebuffer& frame) {
  close();
  if (pc::Outcome started = start(); !started) {
    close();
    return started;
  }
  frame_ = &frame;
  if (const char* path = std::getenv("MPCONSOLE_TRACE_PRESENT"); path && *path)
    trace_ = std::fopen(path, "w");
  shown_.assign(frame.pixels().size(), 0);
  changes_.assign(kHeight, RowChange{});
  noted_rows_ = {};
  changed_rows_ = 0;
  changed_pixels_ = 0;
  compared_generation_ = frame.generation();
  repaint_ = reshow_ = true;  // the first picture goes out at once
  changed_at_us_ = pc::kNever;
  took_events_ = connection_ready_ = false;
  events_waiting_ = true;
  flush_due_ = true;
  follow_up_us_ = pc::kNever;
  last_pump_us_ = clock_.now_us();
  machine_.add_source(*this);
  clock_.set_participant(this);
  present(clock_.now_us());
  return pc::Outcome::done();
}

pc::Outcome SdlWindow::start() {
  // The program handles its own signals; SDL must not turn them into quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  report_x_protocol_errors();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return pc::Outcome::failed(std::string("SDL could not start its video: ") + SDL_GetError());
  }
  video_started_ = true;
  // The X server's own events too: a window destroyed by another client says so only there.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  const char* driver = SDL_GetCurrentVideoDriver();
  if (headless_driver(driver) && !asked_for(driver)) {
    return pc::Outcome::failed(std::string("no display is reachable (SDL fell back to its ") + driver +
                               " driver; is DISPLAY or WAYLAND_DISPLAY set?)");
  }
  // The picture goes straight into the window's own pixels, which SDL sends to the display as
  // rectangles (shared memory on a local X server): no renderer, no GPU driver, the same on a
  // desktop, a remote X server or Xvfb. Wayland has no such pixels; SDL keeps them in a texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, driver && std::strcmp(driver, "wayland") == 0 ? "1" : "0");
  window_ = SDL_CreateWindow("mpconsole", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                             SDL_WINDOW_RESIZABLE);
  if (!window_) {
    return pc::Outcome::failed(std::string("SDL could not make the window: ") + SDL_GetError());
  }
  SDL_SetWindowMinimumSize(window_, kWidth, kHeight);
  if (!fit_surface()) {
    return pc::Outcome::failed(std::string("SDL could not draw in the window: ") + SDL_GetError());
  }
  x11_ = X11Connection(window_);
  lost_ = false;
  watch_window(x11_.window());
  picture_.attach(window_);
  SDL_StartTextInput();
  return pc::Outcome::done();
}

void SdlWindow::close() {
  if (frame_) {
    clock_.set_participant(nullptr);
    machine_.remove_source(*this);
    frame_ = nullptr;
  }
  watch_window(0);  // errors about a window the program destroys itself are its own
  picture_.detach();
  if (window_) SDL_DestroyWindow(window_);  // the surface goes with it
  window_ = nullptr;
  surface_ = nullptr;
  x11_ = X11Connection();
  if (trace_) std::fclose(trace_);
  trace_ = nullptr;
  if (video_started_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_started_ = false;
}

void SdlWindow::poll() {
  if (!frame_) return;
  // The clock is read only when a follow-up look is pending: polls come at every check point.
  if (!x11_.valid() || connection_ready_ || x11_.events_queued() ||
      (follow_up_us_ != pc::kNever && clock_.now_us() >= follow_up_us_)) {
    connection_ready_ = false;
    last_pump_us_ = clock_.now_us();
    follow_up_us_ = pc::kNever;
    SDL_PumpEvents();
    flush_due_ = true;  // handling events may have left requests in Xlib's buffer
    events_waiting_ = true;
  }
  // SDL's queue fills at a pump; what its own threads put there is taken at the next one.
  if (events_waiting_) take_events();
  if (frame_) end_if_lost();
}

void SdlWindow::take_events() {
  events_waiting_ = false;
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    if (event.type != SDL_SYSWMEVENT) {  // the X server's own events ask for no further look
      took_events_ = true;
      follow_up_us_ = clock_.now_us() + kFollowUpUs;
    }
    handle(event);
    if (!frame_) return;  // the close action closed the window
  }
}

// Nothing can be shown any more: the program ends as when the display is lost, with one line.
void SdlWindow::end_if_lost() {
  if (lost_ || !window_gone()) return;
  lost_ = true;
  std::fputs("mpconsole: the window was destroyed by another program\n", stderr);
  lost_action_();
}

void SdlWindow::handle(const SDL_Event& event) {
  if (input_.handle(event)) return;
  if (x11_.destroys_window(event)) {
    note_window_gone();
  } else if (event.type == SDL_QUIT) {
    close_action_();
  } else if (event.type == SDL_WINDOWEVENT) {
    const auto what = event.window.event;
    if (what == SDL_WINDOWEVENT_SIZE_CHANGED) {
      surface_ = nullptr;  // SDL makes a new one at the new size
      repaint_ = true;
    } else if (what == SDL_WINDOWEVENT_EXPOSED || what == SDL_WINDOWEVENT_RESTORED) {
      reshow_ = true;
    }
  }
}

uint64_t SdlWindow::next_event_us() const {
  return frame_ ? follow_up_us_ : pc::kNever;
}

uint64_t SdlWindow::before_wait(uint64_t now_us, uint64_t deadline_us) {
  if (!frame_ || lost_) return deadline_us;
  // Keys just taken in may be what the caller waits for: let it look first. Events already
  // read off the connection do not show on its descriptor: take them in first.
  if (took_events_) {
    took_events_ = false;
    return now_us;
  }
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
    events_waiting_ = true;
    return now_us;
  }
  if (x11_.events_queued()) return now_us;

  uint64_t until = deadline_us;
  note_changes();
  if (present_due() && changed_at_us_ == pc::kNever) changed_at_us_ = now_us;
  if (present_due() && present_now(now_us, deadline_us)) {
    present(now_us);
    if (connection_ready_) return now_us;  // the present's write read events in: take them first
  } else if (present_due() && deadline_us > now_us + kLongWaitUs && deadline_us > late_us()) {
    // A time limit that nothing ends before the bound: the one wake of the window's own.
    until = std::max(now_us + 1, late_us());
  }
  // SDL's own housekeeping (the screen saver kept off) at the next poll.
  if (now_us - last_pump_us_ >= kPumpAtLeastEveryUs) connection_ready_ = true;
  if (!x11_.valid()) until = std::min(until, now_us + kNoConnectionLookUs);
  if (flush_due_) {
    flush_due_ = false;
    x11_.flush();
    // Flushing may read what the server sent meanwhile into Xlib's queue, where the
    // descriptor no longer shows it: a close request there would wait for the next event.
    if (x11_.events_queued()) return now_us;
  }
  return until;
}

void SdlWindow::note_changes() {
  const uint64_t generation = frame_->generation();
  if (generation == compared_generation_) return;
  const screen::Framebuffer::Span rows = frame_->take_written_rows();
  for (int y = rows.first; y <= rows.last; ++y) {
    if (!frame_->row_changed_since(y, compared_generation_)) continue;
    RowChange& noted = changes_[static_cast<size_t>(y)];
    // The row differs from the window only where it did at the last look, or where it was
    // written since.
    const screen::Framebuffer::Span written = frame_->take_written_columns(y);
    const int first = noted.any() ? std::min(noted.first, written.first) : written.first;
    const int last = noted.any() ? std::max(noted.last, written.last) : written.last;
    const RowChange change =
        first > last ? RowChange{}
                     : differing_columns(frame_->row(y), shown_.data() + static_cast<size_t>(y) * kWidth, first, last);
    changed_rows_ += int{change.any()} - int{noted.any()};
    if (change.any()) noted_rows_.widen(y, y);
    changed_pixels_ = changed_pixels_ + change.width() - noted.width();
    noted = change;
  }
  compared_generation_ = generation;
}

// The first and last columns where two rows differ within first..last, eight pixels at a time.
// Most rows noted were drawn again as they were (a field erased and its text put back): one
// compare finds that.
SdlWindow::RowChange SdlWindow::differing_columns(const uint8_t* a, const uint8_t* b, int first, int last) {
  if (std::memcmp(a + first, b + first, static_cast<size_t>(last - first + 1)) == 0) return {};
  constexpr int kWord = 8;
  auto word_differs = [&](int at) {
    uint64_t x = 0, y = 0;
    std::memcpy(&x, a + at, kWord);
    std::memcpy(&y, b + at, kWord);
    return x != y;
  };
  while (last - first + 1 >= kWord && !word_differs(first)) first += kWord;
  while (a[first] == b[first]) ++first;
  while (last - first + 1 >= kWord && !word_differs(last - kWord + 1)) last -= kWord;
  while (a[last] == b[last]) --last;
  return {first, last};
}

bool SdlWindow::present_now(uint64_t now_us, uint64_t deadline_us) const {
  if (deadline_us == pc::kNever) return true;  // nothing to wait for but the world: show it now
  const uint64_t cost = present_cost_us();
  // A command or a reply due sooner than the present would end leaves it to a later wait.
  if (deadline_us <= now_us + cost) return false;
  if (now_us >= last_present_us_ + kPresentGapUs || now_us + cost >= late_us()) return true;
  // A wait that will likely last past the bound shows it first; a longer one is a time limit
  // that input mostly ends first.
  return deadline_us - now_us <= kLongWaitUs && deadline_us + cost > late_us();
}

uint64_t SdlWindow::present_cost_us() const {
  const uint64_t pixels = repaint_ ? uint64_t{kWidth} * kHeight : changed_pixels_;
  return kPresentBaseUs + pixels * static_cast<uint64_t>(scale_ * scale_) / kPresentPixelsPerUs;
}

void SdlWindow::present(uint64_t now_us) {
  if (!surface_ && !fit_surface()) return;
  note_changes();
  last_present_us_ = now_us;
  changed_at_us_ = pc::kNever;
  if (SDL_MUSTLOCK(surface_)) SDL_LockSurface(surface_);
  rects_.clear();
  traced_.clear();
  if (repaint_) {
    SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
    convert_rows(0, kHeight - 1, 0, kWidth - 1);
  } else {
    // Each run of changed rows is one rectangle, as wide as its widest change.
    for (int y = noted_rows_.first; y <= noted_rows_.last; ++y) {
      if (!changes_[static_cast<size_t>(y)].any()) continue;
      const int top = y;
      int first = kWidth, last = -1;
      for (; y <= noted_rows_.last && changes_[static_cast<size_t>(y)].any(); ++y) {
        first = std::min(first, changes_[static_cast<size_t>(y)].first);
        last = std::max(last, changes_[static_cast<size_t>(y)].last);
      }
      convert_rows(top, y - 1, first, last);
      SDL_Rect r{origin_x_ + first * scale_, origin_y_ + top * scale_, (last - first + 1) * scale_,
                 (y - top) * scale_};
      if (SDL_IntersectRect(&r, &surface_->clip_rect, &r) == SDL_TRUE) rects_.push_back(r);
      if (trace_ && !reshow_) traced_.push_back({top, y - 1});
    }
  }
  if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
  if (repaint_ || reshow_) {
    rects_ = {SDL_Rect{0, 0, surface_->w, surface_->h}};
    traced_ = {{0, kHeight - 1}};
  }
  // Straight to the X server where it can: SDL would wait for the server's answer to each, and
  // Xlib's flush would look for input twice.
  const int count = static_cast<int>(rects_.size());
  if (count > 0 && picture_.put(*surface_, rects_.data(), count)) {
    if (picture_.send()) connection_ready_ = true;
  } else if (count > 0) {
    SDL_UpdateWindowSurfaceRects(window_, rects_.data(), count);
  }
  trace();
  if (noted_rows_.any())
    std::fill(changes_.begin() + noted_rows_.first, changes_.begin() + noted_rows_.last + 1, RowChange{});
  noted_rows_ = {};
  changed_rows_ = 0;
  changed_pixels_ = 0;
  repaint_ = reshow_ = false;
}

bool SdlWindow::fit_surface() {
  surface_ = SDL_GetWindowSurface(window_);
  if (!surface_) return false;
  const SDL_PixelFormat* format = surface_->format;
  // Four-byte pixels take the palette in their own format; SDL converts any other.
  direct_ = format->BytesPerPixel == 4;
  const auto& palette = screen::default_palette();
  for (size_t i = 0; i < palette.size(); ++i) {
    const screen::Rgb c = palette[i];
    palette_[i] = direct_ ? SDL_MapRGB(format, c.r, c.g, c.b)
                          : 0xFF000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
  }
  scale_ = std::max(1, std::min(surface_->w / kWidth, surface_->h / kHeight));
  origin_x_ = std::max(0, (surface_->w - kWidth * scale_) / 2);
  origin_y_ = std::max(0, (surface_->h - kHeight * scale_) / 2);
  repaint_ = true;
  return true;
}

// Rows top..bottom, columns first..last of the framebuffer into the surface, through the
// palette and the scale; what the window shows follows.
void SdlWindow::convert_rows(int top, int bottom, int first, int last) {
  const int columns = last - first + 1;
  for (int row = top; row <= bottom; ++row) {
    std::memcpy(shown_.data() + static_cast<size_t>(row) * kWidth + first, frame_->row(row) + first,
                static_cast<size_t>(columns));
  }
  const int x = origin_x_ + first * scale_;
  const int width = std::min(columns * scale_, surface_->w - x);  // a window too small shows less
  if (width <= 0) return;
  line_.resize(static_cast<size_t>(columns * scale_));
  const int bytes_per_pixel = surface_->format->BytesPerPixel;
  for (int row = top; row <= bottom; ++row) {
    const uint8_t* from = frame_->row(row) + first;
    uint32_t* to = line_.data();
    if (scale_ == 1) {
      for (int i = 0; i < columns; ++i) to[i] = palette_[from[i]];
    } else {
      for (int i = 0; i < columns; ++i) to = std::fill_n(to, scale_, palette_[from[i]]);
    }
    for (int copy = 0; copy < scale_; ++copy) {
      const int y = origin_y_ + row * scale_ + copy;
      if (y >= surface_->h) break;
      uint8_t* target = static_cast<uint8_t*>(surface_->pixels) + y * surface_->pitch + x * bytes_per_pixel;
      if (direct_) {
        std::memcpy(target, line_.data(), static_cast<size_t>(width) * 4);
      } else {
        SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_ARGB8888, line_.data(), width * 4,
                          surface_->format->format, target, surface_->pitch);
      }
    }
  }
}

void SdlWindow::trace() {
  if (!trace_) return;
  const auto sent_us = static_cast<unsigned long long>(clock_.now_us());
  for (const auto& [top, bottom] : traced_) std::fprintf(trace_, "%llu %d %d\n", sent_us, top, bottom);
}

}  // namespace host
