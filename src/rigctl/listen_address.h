#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rigctl {

struct ListenAddress {
  std::string address = "127.0.0.1";
  uint16_t port = 4532;
};

// "[ADDR:]PORT" as the operator gives it: "4533", "127.0.0.1:4533", "0.0.0.0:4532". The address
// is IPv4 dotted decimal or "localhost"; without one it stays loopback. Empty, with the reason
// in *error, when the text is not one.
std::optional<ListenAddress> parse_listen_address(std::string_view text, std::string* error);

}  // namespace rigctl
