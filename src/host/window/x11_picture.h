#pragma once
#include <SDL.h>

namespace host {

// Sends rectangles of an SDL window's own pixels to its X server without waiting for the server
// to have drawn them: one request a rectangle, no round trip, so that presenting costs the
// program no sleep of its own. Unattached when the window is not on X; put() refuses pixels not
// in the window's own format, which the window then presents through SDL.
class X11Picture {
 public:
  X11Picture() = default;
  ~X11Picture() { detach(); }
  X11Picture(const X11Picture&) = delete;
  X11Picture& operator=(const X11Picture&) = delete;

  void attach(SDL_Window* window);
  // Before the window and its display connection go.
  void detach();
  // The rectangles of `surface` (the window's own, in window coordinates) go out with the
  // connection's next flush; false when they cannot go to this window as they are.
  bool put(const SDL_Surface& surface, const SDL_Rect* rects, int count);

 private:
  bool fit(const SDL_Surface& surface);
  void drop_image();

  void* display_ = nullptr;  // Xlib's Display
  unsigned long window_ = 0;
  void* visual_ = nullptr;  // the window's Visual
  int depth_ = 0;
  void* gc_ = nullptr;     // Xlib's GC; set while attached
  void* image_ = nullptr;  // an XImage over the surface's pixels, which it does not own
};

}  // namespace host
