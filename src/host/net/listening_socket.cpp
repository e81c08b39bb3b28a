/*
 * Makes a non-blocking TCP socket listening on a numeric address, or says why it could not. The
 * address is parsed before a socket exists, so bad text costs no descriptor; a later failure
 * closes the one made. On success the caller gets the descriptor, the port bound and an empty
 * reason.
 */
#include "host/net/listening_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host {

namespace {
void set_int_option(int fd, int level, int name, int value) {
  setsockopt(fd, level, name, &value, sizeof value);
}
}  // namespace

ListeningSocket listen_on(const std::string& door, const std::string& address_text, uint16_t port,
                          int backlog) {
  // A colon occurs in IPv6 text but not in dotted IPv4, so it picks the family. inet_pton resolves
  // no names: "localhost" ends as "no such address".
  const bool ipv6 = address_text.find(':') != std::string::npos;
  // The brackets keep the port apart from the address's own colons, as in "flrig [::1]:12345".
  const std::string where =
      door + " " + (ipv6 ? "[" + address_text + "]" : address_text) + ":" + std::to_string(port);
  sockaddr_storage address{};
  socklen_t size = 0;
  bool parsed = false;
  if (ipv6) {
    auto& a6 = reinterpret_cast<sockaddr_in6&>(address);
    a6.sin6_family = AF_INET6;
    a6.sin6_port = htons(port);
    parsed = inet_pton(AF_INET6, address_text.c_str(), &a6.sin6_addr) == 1;
    size = sizeof a6;
  } else {
    auto& a4 = reinterpret_cast<sockaddr_in&>(address);
    a4.sin_family = AF_INET;
    a4.sin_port = htons(port);
    parsed = inet_pton(AF_INET, address_text.c_str(), &a4.sin_addr) == 1;
    size = sizeof a4;
  }
  if (!parsed) return {-1, 0, door + ": no such address " + address_text};
  const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return {-1, 0, where + ": " + std::strerror(errno)};
  // Both options must be set before bind, which is where they count.
  set_int_option(fd, SOL_SOCKET, SO_REUSEADDR, 1);             // a restart need not wait out TIME_WAIT
  if (ipv6) set_int_option(fd, IPPROTO_IPV6, IPV6_V6ONLY, 1);  // "::" is IPv6 only, as named
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, backlog) != 0) {
    // Saved first, because close may overwrite errno before the message is made.
    const int err = errno;
    ::close(fd);
    return {-1, 0,
            err == EADDRINUSE ? door + " port " + std::to_string(port) + " already in use"
                              : where + ": " + std::strerror(err)};
  }
  // With port 0 the kernel chooses one at bind, so the real number is read back from the socket.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  const uint16_t bound = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                    : reinterpret_cast<sockaddr_in&>(address).sin_port);
  return {fd, bound, {}};
}

}  // namespace host
