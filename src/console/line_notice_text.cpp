/*
 * Turns what a serial line reports into the operator's words: a short notice for the strip and,
 * for nearly every kind, a longer sentence with the reason. line_notice_text picks the wording by
 * kind and hands a refused permission to a helper that looks at the device's owner, group and
 * mode. Other helpers fit the text to kNoticeStripChars. line_notices_to wraps this in a sink that
 * posts the notice. Nothing is kept between calls.
 */
#include "console/line_notice_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace console {

namespace {

using mp::link::LineStatus;
using Kind = LineStatus::Kind;
using DeviceFacts = LineStatus::DeviceFacts;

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
  // A room of three or less holds only dots, and this return keeps the subtraction below from
  // going under zero.
  if (room <= kCut.size()) return std::string(kCut.substr(0, room));
  // With a room of 20, the 35 characters of /dev/serial/by-id/usb-adapter-port0 give 35 - (20 - 3)
  // = 18, the u of usb. The next separator, at 21, lies within ten characters, so the kept part
  // starts after it: ...adapter-port0.
  size_t start = path.size() - (room - kCut.size());
  const size_t separator = path.find_first_of("/_-.", start);
  if (separator != std::string::npos && separator < start + kLookForSeparator && separator + 1 < path.size())
    start = separator + 1;
  return std::string(kCut) + path.substr(start);
}

std::string octal(unsigned mode) {
  char text[8];
  // The mask drops the file type bits, so at most three digits and the terminator are written:
  // 020660 becomes 660.
  std::snprintf(text, sizeof text, "%o", mode & 0777u);
  return text;
}

// Joining the device's group helps only when the group may read and write it, and is never
// advice to give for root's group.
bool group_to_join(const DeviceFacts& facts) {
  // Both bits must be set: 0660 passes, while 0640 leaves 040 and fails.
  return facts.found && facts.gid != 0 && !facts.group.empty() && (facts.mode & 060u) == 060u;
}

NoticeText permission_denied_text(const std::string& head, const std::string& path,
                                  const DeviceFacts& facts) {
  if (group_to_join(facts)) {
    const std::string& group = facts.group;
    return {fit(head + "permission denied (" + group + " group)", head + "permission denied"),
            head + "permission denied on " + path + ". The user must be in the group that owns the device, " +
                group + " (sudo usermod -aG " + group + " $USER, then log in again)."};
  }
  // Stays empty when the device's facts were not found, so the sentence closes right after the
  // path.
  std::string whose;
  if (facts.found) {
    whose = " (owner " + (facts.owner.empty() ? "unknown" : facts.owner) + ", group " +
            (facts.group.empty() ? std::to_string(facts.gid) : facts.group) + ", mode " + octal(facts.mode) +
            ")";
  }
  return {head + "permission denied",
          head + "permission denied on " + path + whose +
              ". Give the user read and write access to the device, e.g. with a udev rule that gives it to "
              "the dialout group."};
}

}  // namespace

NoticeText line_notice_text(const LineStatus& status) {
  const std::string& path = status.path;
  const std::string head = status.label + ": ";
  switch (status.kind) {
    case Kind::kNoSuchDevice: {
      const std::string words = head + "no such device ";
      // std::min keeps the unsigned subtraction from wrapping when a long label fills the strip by
      // itself; the room is then 0 and the path shrinks to nothing.
      return {words + shortened_path(path, kNoticeStripChars - std::min(kNoticeStripChars, words.size())),
              head + "no such device " + path + ". Is the adapter plugged in, and is that its path?"};
    }
    case Kind::kPermissionDenied:
      return permission_denied_text(head, path, status.device);
    case Kind::kBusy:
      return {head + "device busy",
              head + path + " is busy: another program holds it. Close that program first."};
    case Kind::kSessionTerminal:
      return {
          head + "in use as a terminal",
          head + path + " is the terminal of a shell or a login: left as it is. Is that the radio's path?"};
    case Kind::kNotSerial:
      return {head + "not a serial device", head + path + " is not a serial device or terminal."};
    case Kind::kCannotOpen: {
      const char* reason = std::strerror(status.err);
      return {fit(head + "cannot open (" + reason + ")", head + "cannot open"),
              head + "cannot open " + path + ": " + reason + "."};
    }
    case Kind::kLost:
      return {head + "device lost", head + path + " went away; trying it again every second."};
    case Kind::kBack:
      return {head + "back again", {}};
    case Kind::kSettingsRefused: {
      // err tells two cases apart: with an error its text is the reason, with 0 the settings the
      // device holds instead are named.
      const std::string wanted = line_settings_text(status.asked);
      return {head + "device refused " + wanted,
              head + path + " did not take " + wanted +
                  (status.err != 0 ? std::string(": ") + std::strerror(status.err)
                                   : " and holds " + line_settings_text(status.held)) +
                  "."};
    }
  }
  return {head + "line trouble", {}};
}

std::string line_settings_text(const pc::LineSettings& settings) {
  static constexpr char kParityLetters[] = "NOEMS";  // by pc::Parity
  std::string text = settings.baud != 0 ? std::to_string(settings.baud) + " " : "";
  text += std::to_string(settings.data_bits);
  // The enumerator's number is the index, so the letters must keep the order of pc::Parity.
  text += kParityLetters[static_cast<int>(settings.parity)];
  text += std::to_string(settings.stop_bits);
  return text;
}

mp::link::LineStatusSink line_notices_to(mp::link::Notices& notices) {
  // The sink holds a reference, so notices must outlive it; the detail is dropped here.
  return [&notices](const LineStatus& status) { notices.post(line_notice_text(status).notice); };
}

}  // namespace console
