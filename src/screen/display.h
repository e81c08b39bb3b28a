#pragma once
#include <string>

#include "screen/framebuffer.h"

namespace screen {

// Where the picture is shown: the host window, or nothing in headless tests.
class Display {
 public:
  virtual ~Display() = default;
  // False, with the reason in plain words, when no display can be opened.
  virtual bool open(const Framebuffer& frame, std::string& why) = 0;
  virtual void close() = 0;
};

}  // namespace screen
