/*
 * Turns an operator's listen text into an address and a port, and prints the pair back.
 * parse_listen_address tells the forms apart by brackets and the number of colons, checks the
 * address with is_ipv4 or is_ipv6 and the port with parse_decimal, and begins with the defaults,
 * so a part left out keeps its own. A failure sets *error and returns empty; success leaves *error
 * as it was.
 */
#include "rigctl/listen_address.h"

#include <arpa/inet.h>

#include <charconv>

namespace rigctl {

namespace {

std::optional<unsigned> parse_decimal(std::string_view text, unsigned highest) {
  unsigned value = 0;
  // At most five digits, so the value stays below 100000 and cannot overflow; "0" passes, "080"
  // does not.
  if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > highest) return std::nullopt;
  return value;
}

bool is_ipv4(std::string_view text) {
  for (int part = 0; part < 4; ++part) {
    // The last part takes all that is left: in "1.2.3.4.5" that is "4.5", which parse_decimal
    // refuses.
    const size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos || dot > 3 || !parse_decimal(text.substr(0, dot), 255)) return false;
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  return text.empty();
}

bool is_ipv6(std::string_view text) {
  in6_addr parsed{};
  return text.find(':') != std::string_view::npos && inet_pton(AF_INET6, std::string(text).c_str(), &parsed) == 1;
}

}  // namespace

bool ListenAddress::loopback() const { return address.rfind("127.", 0) == 0 || address == "::1"; }

std::string ListenAddress::text() const {
  return (ipv6() ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::optional<ListenAddress> parse_listen_address(std::string_view text, std::string* error, uint16_t default_port,
                                                  bool any_port) {
  ListenAddress out;
  out.port = default_port;
  // With no bracket and no colon the whole text stays the port.
  std::optional<std::string_view> address, port = text;
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos || (close + 1 < text.size() && text[close + 1] != ':')) {
      *error = "not [IPv6 address]:port: \"" + std::string(text) + "\"";
      return std::nullopt;
    }
    address = text.substr(1, close - 1);
    // "[::1]" has no port and keeps the default; "[::1]:" has an empty one, refused below.
    port = close + 1 < text.size() ? std::optional(text.substr(close + 2)) : std::nullopt;
    if (!is_ipv6(*address)) {
      *error = "not an IPv6 address: \"" + std::string(*address) + "\"";
      return std::nullopt;
    }
  } else if (text.find(':') != text.rfind(':')) {
    address = text;  // colons within: an IPv6 address alone
    port = std::nullopt;
    if (!is_ipv6(*address)) {
      *error = "not an IPv6 address: \"" + std::string(text) + "\" (with a port: [ADDR]:PORT)";
      return std::nullopt;
    }
  } else if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
    // ":4533" gives an empty address, which is_ipv4 refuses.
    address = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (*address == "localhost") {
      address = "127.0.0.1";
    } else if (!is_ipv4(*address)) {
      *error = "not an IP address: \"" + std::string(*address) + "\"";
      return std::nullopt;
    }
  }
  if (address) out.address = std::string(*address);
  if (port) {
    const auto number = parse_decimal(*port, 65535);
    if (!number || (*number == 0 && !any_port)) {
      *error = std::string("not a port number (") + (any_port ? "0" : "1") + " to 65535): \"" + std::string(*port) + "\"";
      return std::nullopt;
    }
    out.port = static_cast<uint16_t>(*number);
  }
  return out;
}

}  // namespace rigctl
