#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace pc {

// A device that answers a range of I/O ports; offsets count from the range's first port.
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual uint8_t read(uint16_t offset) = 0;
  virtual void write(uint16_t offset, uint8_t value) = 0;
};

struct PortAccess {
  enum class Kind { In, Out };
  Kind kind;
  uint16_t port;
  uint8_t value;
  bool operator==(const PortAccess&) const = default;
};

// The I/O port bus. Unmapped ports read 0xFF and ignore writes, as on a PC.
class IoBus {
 public:
  void map(uint16_t first_port, uint16_t count, IoDevice& device);
  void unmap(uint16_t first_port);
  uint8_t inb(uint16_t port);
  void outb(uint16_t port, uint8_t value);

  // Called after every access: the machine delivers pending interrupts there.
  void set_after_access(std::function<void()> hook) { after_access_ = std::move(hook); }

  // Tests record every access in order.
  void set_recording(bool on) { recording_ = on; }
  const std::vector<PortAccess>& accesses() const { return accesses_; }
  void clear_accesses() { accesses_.clear(); }

 private:
  struct Range {
    uint16_t first;
    uint16_t count;
    IoDevice* device;
  };
  IoDevice* find(uint16_t port, uint16_t& offset) const;

  std::vector<Range> ranges_;
  std::function<void()> after_access_;
  bool recording_ = false;
  std::vector<PortAccess> accesses_;
};

}  // namespace pc
