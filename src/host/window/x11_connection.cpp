/*
 * Takes the Xlib display and window id out of an SDL window once, at construction, and answers
 * later calls from those two fields. When SDL reports no X11 window they stay empty: the
 * descriptor is then -1, no event counts as queued and a flush does nothing. The second set of
 * bodies gives the same answers where SDL has no X11 driver.
 */
#include "host/window/x11_connection.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#endif

namespace host {

#if defined(SDL_VIDEO_DRIVER_X11)

X11Connection::X11Connection(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    display_ = info.info.x11.display;
    window_ = info.info.x11.window;
  }
}

bool X11Connection::destroys_window(const SDL_Event& event) const {
  // The type is tested first, since the event's union holds a syswm message only for
  // SDL_SYSWMEVENT.
  if (!display_ || event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = event.syswm.msg->msg.x11.event;
  return x.type == DestroyNotify && x.xdestroywindow.window == window_;
}

int X11Connection::fd() const {
  return display_ ? ConnectionNumber(static_cast<::Display*>(display_)) : -1;
}

bool X11Connection::events_queued() const {
  return display_ && QLength(static_cast<::Display*>(display_)) > 0;
}

void X11Connection::flush() const {
  if (display_) XFlush(static_cast<::Display*>(display_));
}

#else

X11Connection::X11Connection(SDL_Window*) {}
bool X11Connection::destroys_window(const SDL_Event&) const {
  return false;
}
int X11Connection::fd() const {
  return -1;
}
bool X11Connection::events_queued() const {
  return false;
}
void X11Connection::flush() const {}

#endif

}  // namespace host
