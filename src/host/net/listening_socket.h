#pragma once
#include <cstdint>
#include <string>

namespace host {

// A non-blocking TCP socket listening on an IPv4 or IPv6 address (an address with a colon is
// IPv6, and "::" then means IPv6 only). `door` names the server in what the operator reads:
// "rigctld port 4532 already in use", "flrig [::1]:12345: Permission denied".
struct ListeningSocket {
  int fd = -1;        // -1: not listening, `why` says why
  uint16_t port = 0;  // the one bound (port 0 asks for any free one)
  std::string why;
};
ListeningSocket listen_on(const std::string& door, const std::string& address, uint16_t port, int backlog);

}  // namespace host
