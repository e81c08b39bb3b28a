/*
 * Installs a handler for X protocol errors that prints the error's text and request code to stderr
 * and returns, so the process goes on.
 */
#include "host/x11_errors.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace host {
namespace {

int report(Display* display, XErrorEvent* error) {
  char text[160] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::fprintf(stderr, "mpconsole: X error ignored: %s (request %d)\n", text, error->request_code);
  return 0;
}

}  // namespace

void report_x_protocol_errors() { XSetErrorHandler(report); }

}  // namespace host
