#pragma once
#include <SDL.h>

namespace host {

// Sends rectangles of an SDL window's own pixels to its X server without waiting for the server
// to have drawn them: one request a rectangle, no round trip, so that presenting costs the
// program no sleep of its own. Empty (not valid) when the window is not on X or its pixels are
// not in the window's own format; the window then presents through SDL.
class X11Picture {
 public:
  X11Picture() = default;
  explicit X11Picture(SDL_Window* window);
  ~X11Picture();
  X11Picture(const X11Picture&) = delete;
  X11Picture& operator=(const X11Picture&) = delete;
  X11Picture(X11Picture&& other) noexcept;
  X11Picture& operator=(X11Picture&& other) noexcept;

  bool valid() const { return gc_ != nullptr; }
  // The rectangles of `surface` (the window's own, in window coordinates) go out with the
  // connection's next flush; false when the surface is not one that can go to this window as it is.
  bool put(const SDL_Surface& surface, const SDL_Rect* rects, int count);

 private:
  void release();
  bool fit(const SDL_Surface& surface);

  void* display_ = nullptr;  // Xlib's Display
  unsigned long window_ = 0;
  void* visual_ = nullptr;   // the window's Visual
  int depth_ = 0;
  void* gc_ = nullptr;       // Xlib's GC
  void* image_ = nullptr;    // an XImage over the surface's pixels, which it does not own
  const void* image_pixels_ = nullptr;
};

}  // namespace host
