/*
 * Reads an SDL window's X details through SDL's own connection, and acts on a window by its id
 * through a second connection that each call opens, syncs and closes. WmInfo guards the first kind
 * of access, so a null or non-X11 window yields the fallback value.
 */
#include "x_client.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace x_client {
namespace {

// SDL requires the version to be filled in before the query. The subsystem test comes last because
// callers then read the x11 member of a union, which holds X data only for that subsystem.
bool WmInfo(SDL_Window* window, SDL_SysWMinfo* info) {
  SDL_VERSION(&info->version);
  return window && SDL_GetWindowWMInfo(window, info) == SDL_TRUE && info->subsystem == SDL_SYSWM_X11;
}

}  // namespace

unsigned long WindowId(SDL_Window* window) {
  SDL_SysWMinfo info;
  return WmInfo(window, &info) ? info.info.x11.window : 0;
}

int ConnectionFd(SDL_Window* window) {
  SDL_SysWMinfo info;
  return WmInfo(window, &info) ? ConnectionNumber(info.info.x11.display) : -1;
}

bool GiveFocus(const std::string& display, unsigned long window) {
  Display* other = XOpenDisplay(display.c_str());
  if (!other) return false;
  XSetInputFocus(other, window, RevertToParent, CurrentTime);
  XSync(other, False);
  XCloseDisplay(other);
  return true;
}

bool SendKeyPress(const std::string& display, unsigned long window, const char* keysym) {
  Display* other = XOpenDisplay(display.c_str());
  if (!other) return false;
  XEvent key{};
  key.xkey.type = KeyPress;
  key.xkey.display = other;
  key.xkey.window = window;
  key.xkey.root = DefaultRootWindow(other);
  key.xkey.same_screen = True;
  // The event's state stays zero from the initialiser, so no modifier is held: a keysym that needs
  // Shift arrives as its key's unshifted symbol.
  key.xkey.keycode = XKeysymToKeycode(other, XStringToKeysym(keysym));
  XSendEvent(other, window, True, KeyPressMask, &key);
  XSync(other, False);
  XCloseDisplay(other);
  return true;
}

}  // namespace x_client
