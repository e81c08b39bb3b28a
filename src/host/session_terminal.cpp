#include "host/session_terminal.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <cstdio>
#include <memory>

namespace host {

namespace {

// The controlling terminal in a /proc/<pid>/stat line, as the kernel encodes it (0: none).
// The command name in parentheses may hold anything, spaces and ')' too: the fields are
// counted from its last ')'.
unsigned terminal_of(const std::string& stat_line) {
  const size_t name_end = stat_line.rfind(')');
  if (name_end == std::string::npos) return 0;
  int terminal = 0;  // after the state, the parent, the process group and the session
  if (std::sscanf(stat_line.c_str() + name_end + 1, " %*c %*d %*d %*d %d", &terminal) != 1) return 0;
  return static_cast<unsigned>(terminal);
}

bool same_device(unsigned encoded, dev_t device) {
  const unsigned major_number = (encoded >> 8) & 0xfffu;
  const unsigned minor_number = (encoded & 0xffu) | ((encoded >> 12) & 0xfff00u);
  return major_number == major(device) && minor_number == minor(device);
}

std::string read_stat(const char* pid) {
  const std::string path = std::string("/proc/") + pid + "/stat";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "re"), &std::fclose);
  if (!file) return {};  // the process has ended meanwhile
  char line[1024];
  const size_t n = std::fread(line, 1, sizeof line, file.get());
  return std::string(line, n);
}

}  // namespace

bool is_session_terminal(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
  if (!proc) return false;
  while (const dirent* entry = ::readdir(proc.get())) {
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
    const unsigned terminal = terminal_of(read_stat(entry->d_name));
    if (terminal != 0 && same_device(terminal, st.st_rdev)) return true;
  }
  return false;
}

}  // namespace host
