#pragma once
#include <cstddef>
#include <string>

#include "link/line_status.h"
#include "link/notices.h"
#include "pc/serial_line.h"

namespace console {

// How many characters of a notice the console's strip shows; the fuller notices are used
// only where they fit.
inline constexpr size_t kNoticeStripChars = mp::link::Notices::kWidth;

// A short notice for the strip ("COM1: device busy") and the reason in full sentences.
struct NoticeText {
  std::string notice, detail;
};

// The operator's words for what a serial line reported.
NoticeText line_notice_text(const mp::link::LineStatus& status);

// "4800 8N2"; without the speed while none is set.
std::string line_settings_text(const pc::LineSettings& settings);

// A sink for a line's reports that posts each one's notice on the strip.
mp::link::LineStatusSink line_notices_to(mp::link::Notices& notices);

}  // namespace console
