#pragma once
#include <functional>
#include <string>

#include "pc/serial_line.h"

namespace mp::link {

// What a host serial line reports about its device: a value, worded for the operator by the
// console. The line says what happened; the detail fields hold what the words need.
struct LineStatus {
  enum class Kind {
    kNoSuchDevice,      // not there (yet): no such path, or no device behind it
    kPermissionDenied,  // the user may not open it; `device` says whose it is
    kBusy,              // another program holds it
    kSessionTerminal,   // a shell's or a login's terminal, left alone
    kNotSerial,         // not a serial device or terminal: the line gives up
    kCannotOpen,        // any other failure to open; `err` says which
    kLost,              // went away while open; tried again every second
    kBack,              // open again after one of the above
    kSettingsRefused,   // did not take `asked`: a call failed with `err`, or (err 0) it holds `held`
  };

  // Who owns the device, for the words about a permission refused.
  struct DeviceFacts {
    bool found = false;  // the path could be looked at; the rest is known only then
    unsigned mode = 0;   // permission bits
    unsigned gid = 0;
    std::string owner, group;  // names; empty when unknown
  };

  Kind kind = Kind::kBack;
  std::string label, path;  // the port's name ("COM1") and the device's
  int err = 0;              // the errno behind kCannotOpen and kSettingsRefused; 0 when none
  DeviceFacts device;
  pc::LineSettings asked, held;
};

// Where a line sends its reports; main flow only.
using LineStatusSink = std::function<void(const LineStatus&)>;

}  // namespace mp::link
