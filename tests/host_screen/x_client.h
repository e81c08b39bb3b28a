#pragma once
// Another X client, for tests of a window on a real X server: kept apart from the tests
// themselves, whose test library and Xlib's macros do not mix.
#include <string>

struct SDL_Window;

namespace x_client {

// The window's X id and the descriptor of its display connection; 0 and -1 when not on X.
unsigned long WindowId(SDL_Window* window);
int ConnectionFd(SDL_Window* window);
// From a connection of its own to `display`, which it syncs before it returns: false when it
// cannot connect.
bool GiveFocus(const std::string& display, unsigned long window);
bool SendKeyPress(const std::string& display, unsigned long window, const char* keysym);

}  // namespace x_client
