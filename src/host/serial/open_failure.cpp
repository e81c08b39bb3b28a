/*
 * Turns a failed open into the status shown to the operator and decides whether another try makes
 * sense. look_at() collects the owner, group and mode that open_failure() attaches when permission
 * was denied; worth_retrying() judges the resulting kind.
 */
#include "host/serial/open_failure.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>

namespace host {

using Kind = mp::link::LineStatus::Kind;

namespace {

Kind kind_of(int err) {
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return Kind::kNoSuchDevice;
    case EACCES:
    case EPERM:
      return Kind::kPermissionDenied;
    case EBUSY:
      return Kind::kBusy;
    // Shares the switch with the errno values because those are positive and this is -1.
    case kSessionTerminal:
      return Kind::kSessionTerminal;
    case ENOTTY:
    case EINVAL:
    case EISDIR:
      return Kind::kNotSerial;
    default:
      return Kind::kCannotOpen;
  }
}

}  // namespace

mp::link::LineStatus open_failure(int err, const std::string& label, const std::string& path,
                                  const mp::link::LineStatus::DeviceFacts& device) {
  mp::link::LineStatus status;
  status.kind = kind_of(err);
  status.label = label;
  status.path = path;
  if (status.kind == Kind::kCannotOpen) status.err = err;
  if (status.kind == Kind::kPermissionDenied) status.device = device;
  return status;
}

mp::link::LineStatus::DeviceFacts look_at(const std::string& path) {
  mp::link::LineStatus::DeviceFacts facts;
  struct stat st {};
  // stat() follows symlinks, so a by-id link reports the device behind it.
  if (::stat(path.c_str(), &st) != 0) return facts;
  facts.found = true;
  // Drops the file type and keeps the permission bits: 020660 becomes 0660.
  facts.mode = st.st_mode & 07777;
  facts.gid = st.st_gid;
  std::array<char, 4096> buffer{};
  group entry{};
  group* found_group = nullptr;
  // An id without an entry returns 0 with a null result, so both are checked.
  if (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found_group) == 0 && found_group)
    facts.group = found_group->gr_name;
  passwd user{};
  passwd* found_user = nullptr;
  // Reuses the buffer, so the strings behind found_group are no longer valid after this call.
  if (getpwuid_r(st.st_uid, &user, buffer.data(), buffer.size(), &found_user) == 0 && found_user)
    facts.owner = found_user->pw_name;
  return facts;
}

bool worth_retrying(Kind kind) {
  // Of the kinds kind_of() gives, this leaves out kNotSerial and kCannotOpen.
  return kind == Kind::kNoSuchDevice || kind == Kind::kBusy || kind == Kind::kPermissionDenied ||
         kind == Kind::kSessionTerminal;
}

}  // namespace host
