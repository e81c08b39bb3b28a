/*
 * Asks a window to close, or destroys it, over an X connection opened for that one call; both
 * return false when the display cannot be opened.
 */
#include <X11/Xlib.h>

#include "session.h"

namespace e2e {

// What a window manager sends when the close button is pressed.
bool RequestWindowClose(const std::string& display, const std::string& window) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = std::stoul(window);
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the client that created the window.
  const bool sent = XSendEvent(d, e.xclient.window, False, NoEventMask, &e) != 0;
  XFlush(d);
  XCloseDisplay(d);
  return sent;
}

bool DestroyWindow(const std::string& display, const std::string& window) {
  ::Display* d = XOpenDisplay(display.c_str());
  if (!d) return false;
  XDestroyWindow(d, std::stoul(window));
  // Waits until the server has handled the destroy request.
  XSync(d, False);
  XCloseDisplay(d);
  return true;
}

}  // namespace e2e
