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

// Always opens, shows nothing: tests look at the framebuffer itself.
class HeadlessDisplay final : public Display {
 public:
  bool open(const Framebuffer&, std::string&) override { return true; }
  void close() override {}
};

}  // namespace screen
