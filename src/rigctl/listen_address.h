#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rigctl {

struct ListenAddress {
  std::string address = "127.0.0.1";  // IPv4 dotted decimal, or IPv6 without brackets
  uint16_t port = 4532;
  bool ipv6() const { return address.find(':') != std::string::npos; }
  // Only this host can reach it: 127.x.x.x or ::1.
  bool loopback() const;
  // "127.0.0.1:4532", "[::1]:4532".
  std::string text() const;
};

// "[ADDR:]PORT" as the operator gives it: "4533", "127.0.0.1:4533", "0.0.0.0:4532", "[::1]:4532",
// or an IPv6 address alone ("::1", the default port). IPv4 is dotted decimal without leading zeros
// (which some read as octal) or "localhost"; without an address it stays loopback. Empty, with
// the reason in *error, when the text is not one. Port 0 (any free port) only when `any_port`.
std::optional<ListenAddress> parse_listen_address(std::string_view text, std::string* error, uint16_t default_port = 4532,
                                                  bool any_port = false);

}  // namespace rigctl
