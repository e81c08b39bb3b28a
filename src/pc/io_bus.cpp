/*
 * Routes each port access to the device whose range holds the port, then calls the hook.
 */
#include "pc/io_bus.h"

#include <algorithm>

namespace pc {

void IoBus::map(uint16_t first_port, uint16_t count, IoDevice& device) {
  // Mapping the same first port again replaces its range; where ranges with different starts
  // overlap, the one mapped earliest answers.
  unmap(first_port);
  ranges_.push_back({first_port, count, &device});
}

void IoBus::unmap(uint16_t first_port) {
  std::erase_if(ranges_, [&](const Range& r) { return r.first == first_port; });
}

IoDevice* IoBus::find(uint16_t port, uint16_t& offset) const {
  for (const Range& r : ranges_) {
    // Compared as a distance, so first + count cannot wrap: with first 0x3F8 and count 8, port
    // 0x3FF gives offset 7.
    if (port >= r.first && port - r.first < r.count) {
      offset = static_cast<uint16_t>(port - r.first);
      return r.device;
    }
  }
  return nullptr;
}

uint8_t IoBus::inb(uint16_t port) {
  uint16_t offset = 0;
  IoDevice* device = find(port, offset);
  const uint8_t value = device ? device->read(offset) : 0xFF;
  if (recording_) accesses_.push_back({PortAccess::Kind::In, port, value});
  // The value is already taken, so handlers run from here cannot change it.
  if (after_access_) after_access_();
  return value;
}

void IoBus::outb(uint16_t port, uint8_t value) {
  if (recording_) accesses_.push_back({PortAccess::Kind::Out, port, value});
  uint16_t offset = 0;
  if (IoDevice* device = find(port, offset)) device->write(offset, value);
  if (after_access_) after_access_();
}

}  // namespace pc
