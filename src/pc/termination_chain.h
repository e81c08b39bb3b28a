#pragma once
#include "pc/far_proc.h"

namespace pc {

// The program's termination chain: one registered handler at a time. A module that registers
// one saves the handler registered before and registers it again when its own runs.
class TerminationChain {
 public:
  FarProc registered() const { return registered_; }
  void register_handler(FarProc handler) { registered_ = handler; }

  // At termination: take the registered handler out and run it, for as long as one is
  // registered. Runs at most once per program; later calls do nothing.
  void run(int exit_code);
  bool ran() const { return ran_; }
  int exit_code() const { return exit_code_; }

 private:
  FarProc registered_{};
  bool ran_ = false;
  int exit_code_ = 0;
};

// Thrown once the chain has run: the main catches it, closes the host devices and exits with
// the code. Deliberately not a std::exception, so that no generic handler swallows it.
struct ProgramExit {
  int code;
};

}  // namespace pc
