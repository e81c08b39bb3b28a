#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/event_source.h"
#include "pc/outcome.h"
#include "rigctl/radio_view.h"
#include "rigctl/session.h"

namespace host {

class HostClock;

struct RigctlListenerSettings {
  // Loopback unless the operator names another address: the protocol has no authentication.
  std::string address = "127.0.0.1";
  uint16_t port = 4532;  // 0: any free port
  size_t max_connections = 32;
  // At the limit a new client takes the place of the one idle longest, if that one has sent
  // nothing for this long and holds no PTT.
  uint64_t idle_us = 30'000'000;
  // Answers waiting for a client: past half of this its lines wait in turn, past all of it the
  // client is dropped. So is one that has taken none of its answers for the stall time: its
  // kernel acknowledged nothing of what waits for it (a client that reads nothing, once its
  // receive buffer is full; answers that fit there cannot be told from ones it read).
  size_t max_output_bytes = 256 * 1024;
  uint64_t stall_us = 10'000'000;
  // Taken from one client per poll, so that a flood cannot starve the others.
  size_t read_budget_bytes = 16 * 1024;
  rigctl::SessionLimits session;
};

// The rig-control server's TCP side: accepts clients on the address and port set, feeds each
// connection's bytes to its own session and sends the answers back. Its sockets are among the
// clock's watched descriptors, so a client's line ends the wait under way; poll(), in the main
// flow, then reads only the sockets that were ready and accepts only when the listening socket
// was, with non-blocking calls. No threads.
//
// At the connection limit a new client replaces the longest idle one, or is told why in one
// line and closed. A line waiting for the radio holds its connection's further lines in the
// socket; the connection is looked at often until it is answered. A client that vanishes
// (reset, broken pipe) is dropped without a signal; dropping a session unkeys a transmitter it
// keyed. Failing to listen is not fatal: start() says why, in a few words
// ("rigctld port 4532 already in use").
class RigctlListener final : public pc::EventSource {
 public:
  RigctlListener(rigctl::RadioView& view, HostClock& clock, RigctlListenerSettings settings = {});
  ~RigctlListener() override;
  RigctlListener(const RigctlListener&) = delete;
  RigctlListener& operator=(const RigctlListener&) = delete;

  pc::Outcome start();
  void poll() override;
  // A client's answers stalled, accepts paused, a line waiting for the radio: when to look again.
  uint64_t next_event_us() const override;

  uint16_t port() const { return port_; }  // the one bound, once started
  size_t connections() const { return connections_.size(); }

 private:
  // A client's socket and what is on its way through it; the conversation itself is the session's.
  struct ClientSocket {
    int fd;
    std::unique_ptr<rigctl::Session> session;
    std::string output;       // answers not yet taken by the socket
    bool ending = false;      // the client has closed its side or quit: close once answered
    uint64_t heard_us = 0;    // when the client last sent something
    uint64_t handed = 0;      // bytes of answers given to the socket
    uint64_t acked = 0;       // of those, the ones the client's side has acknowledged
    bool pending = false;     // answers not yet with the client
    uint64_t moved_us = 0;    // when its answers last moved on, or began to wait
    uint64_t checked_us = 0;  // when the socket was last asked how far they are
    short ready = 0;          // what the clock's wait saw on its socket, not yet acted on
    short watched = 0;        // what the clock watches its socket for
  };

  void accept_clients();
  // A client over the limit: room made by dropping the longest idle one, or told why.
  bool make_room(int fd, uint64_t now_us);
  // Each false when the connection is to go.
  bool serve(ClientSocket& c, uint64_t now_us);
  bool read_from(ClientSocket& c, uint64_t now_us);
  bool write_to(ClientSocket& c);
  void note_progress(ClientSocket& c, uint64_t now_us);
  uint64_t progress_due_us(const ClientSocket& c) const;
  bool healthy(const ClientSocket& c, uint64_t now_us) const;
  void drop(ClientSocket& c);
  // Readable while its session can take more; writable while answers wait for room.
  void watch_as_needed(ClientSocket& c);
  void watch_listening(bool on);

  rigctl::RadioView& view_;
  HostClock& clock_;
  const RigctlListenerSettings settings_;
  uint16_t port_ = 0;
  int listen_fd_ = -1;
  bool accept_ready_ = false;            // the listening socket was ready in a wait
  uint64_t accept_paused_until_us_ = 0;  // out of file descriptors: try again later
  bool news_ = false;                    // a socket was ready in a wait
  bool waiting_ = false;                 // some session waits for the radio
  uint64_t polled_us_ = 0;               // when poll() last served the clients
  uint64_t due_us_ = 0;                  // the earliest time a stalled client is to be looked at
  std::vector<std::unique_ptr<ClientSocket>> connections_;
};

}  // namespace host
