#pragma once
#include "pc/outcome.h"
#include "screen/framebuffer.h"

namespace screen {

// Where the picture is shown: the host window, or nothing in headless tests.
class Display {
 public:
  virtual ~Display() = default;
  // Failed, with the reason in plain words, when no display can be opened.
  virtual pc::Outcome open(const Framebuffer& frame) = 0;
  virtual void close() = 0;
};

}  // namespace screen
