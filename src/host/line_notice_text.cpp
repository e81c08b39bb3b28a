#include "host/line_notice_text.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace host {

namespace {

// The fuller notice where it fits the strip: "COM1: no such device /dev/ttyUSB0",
// else "COM1: no such device".
std::string fit(std::string longer, std::string shorter) {
  return longer.size() <= kNoticeStripChars ? std::move(longer) : std::move(shorter);
}

}  // namespace

NoticeText open_error_text(int err, const std::string& label, const std::string& path, const DeviceFacts& facts) {
  const std::string head = label + ": ";
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return {fit(head + "no such device " + path, head + "no such device"),
              head + "no such device " + path + ". Is the adapter plugged in, and is that its path?"};
    case EACCES:
    case EPERM: {
      const std::string group = facts.group.empty() ? "dialout" : facts.group;
      return {fit(head + "permission denied (" + group + " group)", head + "permission denied"),
              head + "permission denied on " + path + ". The user must be in the group that owns the device, " +
                  group + " (sudo usermod -aG " + group + " $USER, then log in again)."};
    }
    case EBUSY:
      return {head + "device busy", head + path + " is busy: another program holds it. Close that program first."};
    case ENOTTY:
    case EINVAL:
      return {head + "not a serial device", head + path + " is not a serial device or terminal."};
    default:
      return {fit(head + "cannot open (" + std::strerror(err) + ")", head + "cannot open"),
              head + "cannot open " + path + ": " + std::strerror(err) + "."};
  }
}

NoticeText device_lost_text(const std::string& label, const std::string& path) {
  return {label + ": device lost", label + ": " + path + " went away; trying it again every second."};
}

NoticeText back_again_text(const std::string& label) { return {label + ": back again", {}}; }

}  // namespace host
