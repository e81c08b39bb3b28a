#pragma once
#include <cstddef>
#include <string>

namespace host {

// How many characters of a notice the console's strip shows; the fuller notices are used
// only where they fit. The console has its own count of the same strip (kNoticeChars).
inline constexpr size_t kNoticeStripChars = 48;

// A short notice for the strip ("COM1: device busy") and the reason in full sentences.
struct NoticeText {
  std::string notice, detail;
};

// What a look at the path found, for the words about an open that failed.
struct DeviceFacts {
  std::string group;  // the group that owns the device; empty when unknown
};

// The words for an open of path, on the port called label, that failed with errno err.
NoticeText open_error_text(int err, const std::string& label, const std::string& path, const DeviceFacts& facts);
NoticeText device_lost_text(const std::string& label, const std::string& path);
NoticeText back_again_text(const std::string& label);

}  // namespace host
