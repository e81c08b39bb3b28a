#pragma once
#include <string>

namespace host {

// The file descriptor through which mpsim talks to its client: the master of a pseudo-terminal
// of its own, or a serial device. Non-blocking, raw at the radio's line setting: 4800 baud,
// 8 data bits, no parity, 2 stop bits, no flow control, modem lines ignored.
class PtyEndpoint {
 public:
  // A new pseudo-terminal; with a link path, a symlink there points at the slave, as
  // /dev/serial/by-id links point at their device.
  static PtyEndpoint pseudo_terminal(std::string link_path);
  // A serial device, set up at 4800 8N2.
  static PtyEndpoint serial_device(const std::string& path);

  PtyEndpoint() = default;  // closed
  PtyEndpoint(PtyEndpoint&& other) noexcept;
  PtyEndpoint& operator=(PtyEndpoint&& other) noexcept;
  ~PtyEndpoint();

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  bool is_pseudo_terminal() const { return pty_; }
  // The path a client opens: the slave of the pseudo-terminal, or the device.
  const std::string& path() const { return path_; }
  // The symlink that follows the pseudo-terminal; empty without one.
  const std::string& link_path() const { return link_path_; }

  // The device goes away: the master is closed, the link removed. Then comes back as a new
  // pseudo-terminal (a new path) with the link pointing at it.
  void close();
  void reopen();
  // Drops what was sent but not read by a client that has closed the device, so that the next
  // one to open it does not take it for its own reply (pseudo-terminal only).
  void drop_unread();

 private:
  void open_pseudo_terminal();
  void point_link();
  void remove_link();

  int fd_ = -1;
  bool pty_ = false;
  std::string path_;
  std::string link_path_;
};

}  // namespace host
