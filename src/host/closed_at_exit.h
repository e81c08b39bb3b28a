#pragma once
#include "pc/serial_line.h"

namespace host {

// Keeps a line on the list that every end of the program closes, for as long as this lives.
// The list is the main flow's; close_all() may also run from std::terminate.
class ClosedAtExit {
 public:
  explicit ClosedAtExit(pc::SerialLine& line);
  ~ClosedAtExit();
  ClosedAtExit(const ClosedAtExit&) = delete;
  ClosedAtExit& operator=(const ClosedAtExit&) = delete;

  // Closes every line on the list that is open.
  static void close_all();

 private:
  pc::SerialLine& line_;
};

}  // namespace host
