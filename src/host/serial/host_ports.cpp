/*
 * Finds the serial ports of a Linux host from the names under /dev and puts them in a stable
 * order. list_host_ports() gathers the by-id links with their resolved targets and the onboard
 * ports that have a UART, then hands both lists to order_host_ports(), which touches no device and
 * works on the strings alone.
 */
#include "host/serial/host_ports.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace host {

namespace {

// The number behind "ttyS" in "/dev/ttyS12"; names without one sort last.
long onboard_number(const std::string& path) {
  // For "/dev/ttyS12" the last non-digit is at index 8, so digits is 9 and "12" is parsed. Without
  // trailing digits it equals the size.
  const size_t digits = path.find_last_not_of("0123456789") + 1;
  return digits < path.size() ? std::strtol(path.c_str() + digits, nullptr, 10) : LONG_MAX;
}

std::vector<std::string> directory_names(const char* dir) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir), closedir);
  // A directory that cannot be opened counts as empty, so a host without by-id links still gets
  // its onboard ports.
  if (!d) return names;
  while (const dirent* e = readdir(d.get())) {
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  }
  return names;
}

bool is_onboard_name(const std::string& name) {
  // The length test keeps out a bare "ttyS", which the digit search alone would accept.
  return name.size() > 4 && name.compare(0, 4, "ttyS") == 0 &&
         name.find_first_not_of("0123456789", 4) == std::string::npos;
}

// The serial core lists a port of type 0 (PORT_UNKNOWN) for every slot it reserves, UART or not.
bool uart_present(const std::string& name) {
  std::ifstream type_file("/sys/class/tty/" + name + "/type");
  int type = PORT_UNKNOWN;
  if (type_file >> type) return type != PORT_UNKNOWN;
  // Reached only when sysfs gave no type. O_NONBLOCK keeps the open from waiting for carrier, and
  // O_NOCTTY keeps the port from becoming the controlling terminal.
  const int fd = ::open(("/dev/" + name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  serial_struct info{};
  const bool present = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
  ::close(fd);
  return present;
}

}  // namespace

std::vector<std::string> order_host_ports(std::vector<ByIdLink> by_id, std::vector<std::string> onboard) {
  std::sort(by_id.begin(), by_id.end(), [](const ByIdLink& a, const ByIdLink& b) { return a.link < b.link; });
  std::sort(onboard.begin(), onboard.end(), [](const std::string& a, const std::string& b) {
    const long na = onboard_number(a), nb = onboard_number(b);
    // Equal numbers fall back to the path, so that the order does not depend on how the directory
    // was read.
    return na != nb ? na < nb : a < b;
  });
  std::vector<std::string> ports;
  for (const ByIdLink& l : by_id) ports.push_back(l.link);
  for (const std::string& path : onboard) {
    const bool named =
        std::any_of(by_id.begin(), by_id.end(), [&](const ByIdLink& l) { return l.target == path; });
    if (!named) ports.push_back(path);
  }
  return ports;
}

std::vector<std::string> list_host_ports() {
  std::vector<ByIdLink> by_id;
  for (const std::string& name : directory_names("/dev/serial/by-id")) {
    const std::string link = "/dev/serial/by-id/" + name;
    // realpath() allocates the string, hence std::free. A link that leads nowhere gives null and
    // is left out.
    std::unique_ptr<char, void (*)(void*)> target(realpath(link.c_str(), nullptr), std::free);
    if (target) by_id.push_back({link, target.get()});
  }
  std::vector<std::string> onboard;
  for (const std::string& name : directory_names("/dev")) {
    if (is_onboard_name(name) && uart_present(name)) onboard.push_back("/dev/" + name);
  }
  return order_host_ports(std::move(by_id), std::move(onboard));
}

}  // namespace host
