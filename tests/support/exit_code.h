#pragma once
#include <functional>

#include "pc/termination_chain.h"

// The exit code a part of the program ends with, or -1 when it returns instead.
inline int ExitCodeOf(const std::function<void()>& part) {
  try {
    part();
  } catch (const pc::ProgramExit& end) {
    return end.code;
  }
  return -1;
}
