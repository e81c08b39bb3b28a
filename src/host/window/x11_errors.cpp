#include "host/window/x11_errors.h"

#include <X11/Xlib.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace host {
namespace {

// Xlib calls its handlers in the thread that made the request: atomics, in case one is not
// the main flow.
std::atomic<unsigned long> watched_window{0};
std::atomic<bool> gone{false};

int report(Display* display, XErrorEvent* error) {
  if (gone) return 0;
  const unsigned long window = watched_window;
  if (window != 0 && error->resourceid == window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    gone = true;
    return 0;
  }
  char text[160] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "mpconsole: X error ignored: %s (request %d)\n", text, error->request_code);
  return 0;
}

void (*release_on_loss)() = nullptr;

int display_lost(Display*) {
  // Xlib may find the connection gone in more than one thread: the first ends the program,
  // the others wait for that.
  static std::atomic<bool> ending{false};
  if (ending.exchange(true)) {
    for (;;) pause();
  }
  if (release_on_loss) release_on_loss();
  static constexpr char kWhy[] = "mpconsole: the display connection was lost\n";
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kWhy, sizeof kWhy - 1);
  _exit(1);
}

}  // namespace

void report_x_protocol_errors() { XSetErrorHandler(report); }

void watch_window(unsigned long window) {
  watched_window = window;
  if (window != 0) gone = false;
}

bool window_gone() { return gone; }

void note_window_gone() { gone = true; }

void on_display_lost(void (*release)()) {
  release_on_loss = release;
  XSetIOErrorHandler(display_lost);
}

}  // namespace host
