#pragma once
#include <termios.h>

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

// For an end that cannot wait for the main flow (the display connection lost in whatever
// thread): each open device's descriptor and earlier settings, put back without any lock.
void note_device_settings(int fd, const termios& earlier);
void forget_device_settings(int fd);
void restore_device_settings_now();

}  // namespace host
