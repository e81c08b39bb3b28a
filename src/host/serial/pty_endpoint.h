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

  // Clients of a pseudo-terminal. The endpoint holds the slave open itself, from before any
  // client, so that it can undo what a client leaves behind even when that client was killed:
  // its exclusive flag (which would keep every later client but root out) and replies it did
  // not read. Holding the slave hides a client's hangup from the master, so the slave's opens
  // and closes are watched instead. A serial device has its client for good.
  //
  // Readable when clients opened or closed the device; -1 for a serial device.
  int client_watch_fd() const { return watch_; }
  // Takes in the opens and closes seen; true while a client has the device open.
  bool follow_clients();
  // The last client has gone: its exclusive flag is cleared and what it did not read is
  // dropped, so that the next one opens the device and hears only its own replies.
  void release_client();

 private:
  void open_pseudo_terminal();
  void point_link();
  void remove_link();

  int fd_ = -1;
  int slave_ = -1;  // the endpoint's own hold on a pseudo-terminal's slave
  int watch_ = -1;  // inotify, on the slave's opens and closes
  int clients_ = 0;
  bool pty_ = false;
  std::string path_;
  std::string link_path_;
};

}  // namespace host
