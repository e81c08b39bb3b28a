/*
 * Two process-wide lists serve the program's end. ClosedAtExit objects keep serial lines in a
 * vector, which close_all() walks in order of construction. The device slots are a fixed array
 * with atomic descriptors, so restoring needs neither a lock nor the heap.
 */
#include "host/serial/closed_at_exit.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace host {

namespace {

std::vector<pc::SerialLine*>& listed() {
  // Made on first use, within the first constructor, so it outlives even a ClosedAtExit with
  // static storage.
  static std::vector<pc::SerialLine*> lines;
  return lines;
}

}  // namespace

ClosedAtExit::ClosedAtExit(pc::SerialLine& line) : line_(line) { listed().push_back(&line_); }

ClosedAtExit::~ClosedAtExit() {
  auto& lines = listed();
  lines.erase(std::remove(lines.begin(), lines.end(), &line_), lines.end());
}

void ClosedAtExit::close_all() {
  for (pc::SerialLine* line : listed()) line->close();
}

namespace {

struct DeviceSettings {
  std::atomic<int> fd{-1};
  termios earlier{};
};
std::array<DeviceSettings, 8> devices;

}  // namespace

void note_device_settings(int fd, const termios& earlier) {
  for (DeviceSettings& d : devices) {
    int free_slot = -1;
    if (d.fd.load() != -1) continue;
    // Stored before the exchange publishes the descriptor, because restore_device_settings_now()
    // reads the settings of whatever slot is not -1.
    d.earlier = earlier;
    if (d.fd.compare_exchange_strong(free_slot, fd)) return;
  }
}

void forget_device_settings(int fd) {
  for (DeviceSettings& d : devices) {
    int held = fd;
    if (d.fd.compare_exchange_strong(held, -1)) return;
  }
}

void restore_device_settings_now() {
  for (DeviceSettings& d : devices) {
    const int fd = d.fd.load();
    if (fd < 0) continue;
    tcsetattr(fd, TCSANOW, &d.earlier);
    ::ioctl(fd, TIOCNXCL);
  }
}

}  // namespace host
