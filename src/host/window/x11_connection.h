#pragma once

struct SDL_Window;
union SDL_Event;

namespace host {

// The X display connection under an SDL window, as far as the clock's wait needs it: the
// descriptor to sleep on, and the events already read off it, which the descriptor no longer
// shows. Empty when the window is not on X (Wayland, SDL's offscreen driver).
class X11Connection {
 public:
  X11Connection() = default;
  explicit X11Connection(SDL_Window* window);

  bool valid() const { return display_ != nullptr; }
  int fd() const;
  // The window's X id; 0 when not on X.
  unsigned long window() const { return window_; }
  // The event is the X server's notice that the window was destroyed (window events from
  // the display must be on: SDL_SYSWMEVENT).
  bool destroys_window(const SDL_Event& event) const;
  // Events in Xlib's queue; costs nothing.
  bool events_queued() const;
  // Requests still in Xlib's buffer go out before the program sleeps. Also reads events off
  // the connection: a read on it whenever it is called.
  void flush() const;

 private:
  void* display_ = nullptr;  // Xlib's Display
  unsigned long window_ = 0;
};

}  // namespace host
