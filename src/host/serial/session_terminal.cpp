#include "host/serial/session_terminal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace host {

namespace {

// The controlling terminal of process `pid`, as the kernel encodes it in its stat file in /proc;
// 0 for none, or when the process has ended meanwhile. The command name in parentheses may
// hold anything, spaces and ')' too: the fields are counted from its last ')'.
unsigned terminal_of(int proc, const char* pid) {
  char path[300];  // a directory entry's name has at most 255 characters
  std::snprintf(path, sizeof path, "%s/stat", pid);
  const int fd = ::openat(proc, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char line[512];
  const ssize_t n = ::read(fd, line, sizeof line - 1);
  ::close(fd);
  if (n <= 0) return 0;
  line[n] = '\0';
  const char* name_end = std::strrchr(line, ')');
  int terminal = 0;  // after the state, the parent, the process group and the session
  if (!name_end || std::sscanf(name_end + 1, " %*c %*d %*d %*d %d", &terminal) != 1) return 0;
  return static_cast<unsigned>(terminal);
}

bool same_device(unsigned encoded, dev_t device) {
  const unsigned major_number = (encoded >> 8) & 0xfffu;
  const unsigned minor_number = (encoded & 0xffu) | ((encoded >> 12) & 0xfff00u);
  return major_number == major(device) && minor_number == minor(device);
}

}  // namespace

bool is_session_terminal(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
  if (!proc) return false;
  while (const dirent* entry = ::readdir(proc.get())) {
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
    const unsigned terminal = terminal_of(::dirfd(proc.get()), entry->d_name);
    if (terminal != 0 && same_device(terminal, st.st_rdev)) return true;
  }
  return false;
}

}  // namespace host
