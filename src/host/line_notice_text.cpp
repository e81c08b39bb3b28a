#include "host/line_notice_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace host {

namespace {

// The fuller notice where it fits the strip: "COM1: permission denied (dialout group)",
// else "COM1: permission denied".
std::string fit(std::string longer, std::string shorter) {
  return longer.size() <= kNoticeStripChars ? std::move(longer) : std::move(shorter);
}

// A path in at most `room` characters: a long one keeps its end, where a device's name says
// which adapter it is (by-id names end in the serial number and the port), after "..." and,
// where one comes soon, a separator, so that no word is cut in half.
std::string shortened_path(const std::string& path, size_t room) {
  static constexpr std::string_view kCut = "...";
  static constexpr size_t kLookForSeparator = 10;
  if (path.size() <= room) return path;
  if (room <= kCut.size()) return std::string(kCut.substr(0, room));
  size_t start = path.size() - (room - kCut.size());
  const size_t separator = path.find_first_of("/_-.", start);
  if (separator != std::string::npos && separator < start + kLookForSeparator && separator + 1 < path.size())
    start = separator + 1;
  return std::string(kCut) + path.substr(start);
}

std::string octal(unsigned mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%o", mode & 0777u);
  return text;
}

// Joining the device's group helps only when the group may read and write it, and is never
// advice to give for root's group.
bool group_to_join(const DeviceFacts& facts) {
  return facts.found && facts.gid != 0 && !facts.group.empty() && (facts.mode & 060u) == 060u;
}

NoticeText permission_denied_text(const std::string& head, const std::string& path, const DeviceFacts& facts) {
  if (group_to_join(facts)) {
    const std::string& group = facts.group;
    return {fit(head + "permission denied (" + group + " group)", head + "permission denied"),
            head + "permission denied on " + path + ". The user must be in the group that owns the device, " +
                group + " (sudo usermod -aG " + group + " $USER, then log in again)."};
  }
  std::string whose;
  if (facts.found) {
    whose = " (owner " + (facts.owner.empty() ? "unknown" : facts.owner) + ", group " +
            (facts.group.empty() ? std::to_string(facts.gid) : facts.group) + ", mode " + octal(facts.mode) + ")";
  }
  return {head + "permission denied",
          head + "permission denied on " + path + whose +
              ". Give the user read and write access to the device, e.g. with a udev rule that gives it to "
              "the dialout group."};
}

}  // namespace

NoticeText open_error_text(int err, const std::string& label, const std::string& path, const DeviceFacts& facts) {
  const std::string head = label + ": ";
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO: {
      const std::string words = head + "no such device ";
      return {words + shortened_path(path, kNoticeStripChars - std::min(kNoticeStripChars, words.size())),
              head + "no such device " + path + ". Is the adapter plugged in, and is that its path?"};
    }
    case EACCES:
    case EPERM:
      return permission_denied_text(head, path, facts);
    case EBUSY:
      return {head + "device busy", head + path + " is busy: another program holds it. Close that program first."};
    case kSessionTerminal:
      return {head + "in use as a terminal",
              head + path + " is the terminal of a shell or a login: left as it is. Is that the radio's path?"};
    case ENOTTY:
    case EINVAL:
    case EISDIR:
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

NoticeText settings_refused_text(const std::string& label, const std::string& path, int err,
                                 const pc::LineSettings& asked, const pc::LineSettings& held) {
  const std::string wanted = line_settings_text(asked);
  return {label + ": device refused " + wanted,
          label + ": " + path + " did not take " + wanted +
              (err != 0 ? std::string(": ") + std::strerror(err) : " and holds " + line_settings_text(held)) + "."};
}

std::string line_settings_text(const pc::LineSettings& settings) {
  static constexpr char kParityLetters[] = "NOEMS";  // by pc::Parity
  std::string text = settings.baud != 0 ? std::to_string(settings.baud) + " " : "";
  text += std::to_string(settings.data_bits);
  text += kParityLetters[static_cast<int>(settings.parity)];
  text += std::to_string(settings.stop_bits);
  return text;
}

}  // namespace host
