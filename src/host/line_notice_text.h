#pragma once
#include <cstddef>
#include <string>

#include "link/notices.h"
#include "pc/serial_line.h"

namespace host {

// How many characters of a notice the console's strip shows; the fuller notices are used
// only where they fit.
inline constexpr size_t kNoticeStripChars = mp::link::Notices::kWidth;

// A short notice for the strip ("COM1: device busy") and the reason in full sentences.
struct NoticeText {
  std::string notice, detail;
};

// What a look at the path found, for the words about an open that failed.
struct DeviceFacts {
  bool found = false;  // the path could be looked at; the rest is known only then
  unsigned mode = 0;   // permission bits
  unsigned gid = 0;
  std::string owner, group;  // names; empty when unknown
};

// Not an errno: the device is a terminal that a session uses (a shell's, a login's), which
// the line leaves alone.
inline constexpr int kSessionTerminal = -1;

// The words for an open of path, on the port called label, that failed with errno err.
NoticeText open_error_text(int err, const std::string& label, const std::string& path, const DeviceFacts& facts);
NoticeText device_lost_text(const std::string& label, const std::string& path);
NoticeText back_again_text(const std::string& label);
// The device did not take the settings asked: a call failed with errno err, or (err 0) it
// holds others.
NoticeText settings_refused_text(const std::string& label, const std::string& path, int err,
                                 const pc::LineSettings& asked, const pc::LineSettings& held);

// "4800 8N2"; without the speed while none is set.
std::string line_settings_text(const pc::LineSettings& settings);

}  // namespace host
