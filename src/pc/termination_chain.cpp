/*
 * Unwinds the chain through a single slot that handlers refill themselves.
 */
#include "pc/termination_chain.h"

namespace pc {

void TerminationChain::run(int exit_code) {
  if (ran_) return;
  ran_ = true;
  exit_code_ = exit_code;
  while (const FarProc handler = registered_) {
    // Emptied before the call, since clearing it afterwards would drop what the handler registers.
    registered_ = {};
    handler();
  }
}

}  // namespace pc
