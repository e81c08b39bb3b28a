#pragma once
#include <SDL.h>

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/host_clock.h"
#include "host/window/sdl_input.h"
#include "host/window/x11_connection.h"
#include "host/window/x11_picture.h"
#include "pc/event_source.h"
#include "pc/machine.h"
#include "screen/display.h"
#include "screen/keyboard.h"

namespace host {

// The graphics screen in an SDL window: 800 x 600 at scale 1, resizable by whole numbers
// with square pixels, centred. It lives in the main flow. Each waiting point of the machine
// polls it for window and key events; the clock's wait sleeps on its display connection, so
// that window events wake the program and an idle program sleeps.
//
// The picture goes out from the clock's waits, the ones the program takes anyway: only the rows
// that differ from what the window shows, converted through the palette and sent as rectangles.
// A change goes out within kShowWithinUs: in the first wait at least kPresentGapUs after the
// last present, or in the last wait that ends before the change would be late, whichever comes
// first; so a busy program gathers its changes into one present. Only a wait that is a time
// limit (longer than kLongWaitUs) and that nothing ends before the bound is cut short for it.
// A change that undoes itself before a wait, or a picture that differs from the screen nowhere,
// costs no present.
class SdlWindow final : public screen::Display, public pc::EventSource, public WaitParticipant {
 public:
  // A change is on the screen this soon; presents at most this often while the waits are short.
  static constexpr uint64_t kShowWithinUs = 50'000;
  static constexpr uint64_t kPresentGapUs = 50'000;
  // A wait longer than this is a time limit (for a reply, say), not the time it will take.
  static constexpr uint64_t kLongWaitUs = 100'000;

  SdlWindow(pc::Machine& machine, HostClock& clock, screen::Keyboard& keyboard);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // What the close button does; until one is given, the program ends with exit code 0.
  void set_close_action(std::function<void()> action) { close_action_ = std::move(action); }
  // What follows when another client destroyed the window (no window manager asked to close
  // it), after one line on stderr; until one is given, the program ends with exit code 1.
  void set_lost_action(std::function<void()> action) { lost_action_ = std::move(action); }

  pc::Outcome open(const screen::Framebuffer& frame) override;
  void close() override;
  bool is_open() const { return window_ != nullptr; }

  void poll() override;
  // A further look at the display connection shortly after events, for input methods that
  // answer a key later.
  uint64_t next_event_us() const override;

  int wake_fd() const override { return x11_.fd(); }
  uint64_t before_wait(uint64_t now_us, uint64_t deadline_us) override;
  void after_wait(bool fd_ready) override { connection_ready_ = connection_ready_ || fd_ready; }

 private:
  // What differs in one row between the framebuffer and the window: columns first..last.
  struct RowChange {
    int first = 0, last = -1;
    bool any() const { return last >= first; }
    uint64_t width() const { return any() ? static_cast<uint64_t>(last - first + 1) : 0; }
  };

  pc::Outcome start();
  void handle(const SDL_Event& event);
  void take_events();
  void end_if_lost();
  // Compares the rows written since the last look with what the window shows.
  void note_changes();
  static RowChange differing_columns(const uint8_t* a, const uint8_t* b, int first, int last);
  bool present_due() const { return repaint_ || reshow_ || changed_rows_ > 0; }
  // Whether a present due goes out in this wait rather than a later one.
  bool present_now(uint64_t now_us, uint64_t deadline_us) const;
  // When a change waiting is shown at the latest: a fifth of the bound is left for the present
  // itself and the step to the next wait.
  uint64_t late_us() const { return changed_at_us_ + kShowWithinUs - kShowWithinUs / 5; }
  uint64_t present_cost_us() const;
  void present(uint64_t now_us);
  bool fit_surface();
  void convert_rows(int top, int bottom, int first, int last);
  void trace();

  pc::Machine& machine_;
  HostClock& clock_;
  SdlInput input_;
  std::function<void()> close_action_;
  std::function<void()> lost_action_;
  bool lost_ = false;  // the window was destroyed under the program
  const screen::Framebuffer* frame_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Surface* surface_ = nullptr;  // the window's own; gone after a resize
  X11Connection x11_;
  X11Picture picture_;
  bool video_started_ = false;

  // The picture on the screen, as palette indices, and how the framebuffer differs from it.
  std::vector<uint8_t> shown_;
  std::vector<RowChange> changes_;
  int changed_rows_ = 0;
  screen::Framebuffer::Span noted_rows_;  // holds every row with a change noted
  uint64_t changed_pixels_ = 0;  // the widths of the changes, summed
  uint64_t compared_generation_ = 0;
  bool repaint_ = true;                  // the surface is new: convert everything
  bool reshow_ = true;                   // the window lost its picture (exposed): send the whole surface
  std::array<uint32_t, 256> palette_{};  // in the surface's format, or ARGB8888 for SDL to convert
  bool direct_ = true;                   // the surface has 4-byte pixels: palette_ is its format
  std::vector<uint32_t> line_;           // one converted, scaled row
  std::vector<SDL_Rect> rects_;
  int scale_ = 1, origin_x_ = 0, origin_y_ = 0;
  uint64_t last_present_us_ = 0;
  uint64_t changed_at_us_ = pc::kNever;  // when a wait first saw the picture differ from the screen

  bool connection_ready_ = false;  // the wait saw input on the display connection
  bool took_events_ = false;       // poll took events in since the last wait
  bool events_waiting_ = true;     // SDL's queue may hold events: pumped since the last look at it
  bool flush_due_ = false;         // requests may wait in Xlib's buffer (a present sends its own)
  uint64_t last_pump_us_ = 0;
  uint64_t follow_up_us_ = pc::kNever;

  // MPCONSOLE_TRACE_PRESENT=path: one line a presented region, "<monotonic us> <first row> <last row>",
  // the time when the pixels have gone to the display; for the benchmark.
  std::FILE* trace_ = nullptr;
  std::vector<std::pair<int, int>> traced_;
};

}  // namespace host
