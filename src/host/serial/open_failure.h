#pragma once
#include <string>

#include "link/line_status.h"

namespace host {

// Not an errno: the device is a terminal that a session uses (a shell's, a login's), which
// the line leaves alone.
inline constexpr int kSessionTerminal = -1;

// What an open of path, on the port called label, that failed with errno err (or
// kSessionTerminal) reports. Errors that say the same to the operator give the same status;
// the errno stays only where it is the whole story (kCannotOpen).
mp::link::LineStatus open_failure(int err, const std::string& label, const std::string& path,
                                  const mp::link::LineStatus::DeviceFacts& device);

// Whose the device at path is; found is false when it cannot be looked at.
mp::link::LineStatus::DeviceFacts look_at(const std::string& path);

// A device that is not there, busy, not allowed or a session's terminal may be so only for
// now: a USB adapter about to be plugged in, another program or shell about to end, udev
// still setting the permissions.
bool worth_retrying(mp::link::LineStatus::Kind kind);

}  // namespace host
