#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace host {

// Sends rectangles of an SDL window's own pixels to its X server without waiting for the server
// to have drawn them: image requests on the display's own connection, sent in one write that
// reads nothing back, so that presenting costs the program no sleep and no look at the socket.
// Unattached when the window is not on X; put() refuses pixels that cannot go to the server as
// they are (another format or byte order), which the window then presents through SDL.
class X11Picture {
 public:
  X11Picture() = default;
  ~X11Picture() { detach(); }
  X11Picture(const X11Picture&) = delete;
  X11Picture& operator=(const X11Picture&) = delete;

  void attach(SDL_Window* window);
  // Before the window and its display connection go.
  void detach();
  // Queues the rectangles of `surface` (the window's own, in window coordinates) for send();
  // false when they cannot go to this window as they are.
  bool put(const SDL_Surface& surface, const SDL_Rect* rects, int count);
  // Writes what is queued. True when writing also read the server's input off the connection
  // (the write would have blocked): its events then wait in the library's queue, where the
  // descriptor no longer shows them.
  bool send();

 private:
  bool fits(const SDL_Surface& surface) const;

  void* connection_ = nullptr;  // xcb's, under Xlib's Display
  uint32_t window_ = 0;
  uint32_t gc_ = 0;  // set while attached
  uint8_t depth_ = 0;
  uint32_t masks_[3] = {};  // the visual's red, green and blue
  bool server_order_ = false;  // the server takes 32-bit pixels in this machine's byte order
  uint64_t max_request_bytes_ = 0;
  uint64_t read_before_ = 0;  // the connection's bytes read when put() began
  std::vector<uint8_t> rows_;  // one request's rows, packed
};

}  // namespace host
