#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/serial/pty_endpoint.h"
#include "pc/clock.h"

namespace host {

// What an EndpointLoop serves: a device that hears bytes and answers on its own time (mpsim's
// radio), and that may go away for a while.
class EndpointPeer {
 public:
  virtual ~EndpointPeer() = default;
  // A byte heard whole at heard_us (which may be later than now: see char_time_us()).
  virtual void on_byte(uint8_t byte, uint64_t heard_us) = 0;
  // One character's time on the device's line. A pseudo-terminal has no wire, and hands over
  // a whole write at once: the loop spaces what it reads this far apart, each byte heard one
  // character time after it could have begun, as a serial port would deliver it. 0: no spacing.
  virtual uint64_t char_time_us() const { return 0; }
  // The next byte due by now_us, if any.
  virtual std::optional<uint8_t> take_output(uint64_t now_us) = 0;
  // When the next byte is due; pc::kNever when nothing is queued.
  virtual uint64_t next_output_us() const = 0;
  virtual bool present(uint64_t now_us) const = 0;
  // When present() next changes; pc::kNever when it never does.
  virtual uint64_t next_presence_change_us(uint64_t now_us) const = 0;
  // The client went away: what it did not hear, and a command it left half-sent, are dropped.
  virtual void clear_line() = 0;
};

// The event loop between an endpoint and its peer: bytes from the client go to the peer as
// they come, the peer's bytes go out when due and only while a client has the device open;
// while the peer is away a pseudo-terminal disappears, then comes back under a new path.
class EndpointLoop {
 public:
  struct Reports {
    std::function<void(const std::string& path)> path;  // to open: at the start and after each return
    std::function<void(const std::string& text)> note;  // what happened, for the log
  };

  EndpointLoop(PtyEndpoint endpoint, EndpointPeer& peer, const pc::Clock& clock, Reports reports);
  ~EndpointLoop();
  EndpointLoop(const EndpointLoop&) = delete;
  EndpointLoop& operator=(const EndpointLoop&) = delete;

  // Serves the peer until stop(), then closes the endpoint. Throws std::system_error when the
  // endpoint cannot be made again, std::runtime_error when a serial device is lost.
  void run();
  // From any thread or a signal handler.
  void stop();

 private:
  void step();
  void announce();
  void follow_presence(uint64_t now);
  void send_due(uint64_t now);
  void take_input(short revents, uint64_t now);
  void follow_clients();

  PtyEndpoint endpoint_;
  EndpointPeer& peer_;
  const pc::Clock& clock_;
  Reports reports_;
  int stop_fd_ = -1;  // eventfd
  std::atomic<bool> stopping_{false};
  bool present_ = true;
  bool attached_ = false;  // a client has the device open
  uint64_t heard_until_us_ = 0;  // a pseudo-terminal's modelled wire: the last byte heard then
};

}  // namespace host
