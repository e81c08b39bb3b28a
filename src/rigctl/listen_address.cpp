#include "rigctl/listen_address.h"

#include <charconv>

namespace rigctl {

namespace {

std::optional<unsigned> parse_decimal(std::string_view text, unsigned highest) {
  unsigned value = 0;
  if (text.empty() || text.size() > 5) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > highest) return std::nullopt;
  return value;
}

bool is_ipv4(std::string_view text) {
  for (int part = 0; part < 4; ++part) {
    const size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos || dot > 3 || !parse_decimal(text.substr(0, dot), 255)) return false;
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  return text.empty();
}

}  // namespace

std::optional<ListenAddress> parse_listen_address(std::string_view text, std::string* error) {
  ListenAddress out;
  const size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    const std::string_view address = text.substr(0, colon);
    if (address == "localhost") {
      out.address = "127.0.0.1";
    } else if (is_ipv4(address)) {
      out.address = std::string(address);
    } else {
      *error = "not an IPv4 address: \"" + std::string(address) + "\"";
      return std::nullopt;
    }
    text.remove_prefix(colon + 1);
  }
  const auto port = parse_decimal(text, 65535);
  if (!port || *port == 0) {
    *error = "not a port number (1 to 65535): \"" + std::string(text) + "\"";
    return std::nullopt;
  }
  out.port = static_cast<uint16_t>(*port);
  return out;
}

}  // namespace rigctl
