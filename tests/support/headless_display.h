#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "screen/display.h"

// Shows nothing: tests look at the framebuffer itself. Told to fail, it does as a host that has
// no screen to reach.
class HeadlessDisplay final : public screen::Display {
 public:
  static constexpr std::string_view kNoDisplay = "no display reachable";

  pc::Outcome open(const screen::Framebuffer&) override {
    return fail ? pc::Outcome::failed(std::string(kNoDisplay)) : pc::Outcome::done();
  }
  void close() override {
    ++closes;
    if (on_close) on_close();
  }

  bool fail = false;
  int closes = 0;
  std::function<void()> on_close;
};
