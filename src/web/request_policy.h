#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace web {

// Where the view is served, as the checks of a request's Host need it.
struct ServedAddress {
  std::string address;  // IPv4 dotted decimal, or IPv6 without brackets
  uint16_t port = 0;
  bool loopback = true;
};

// The Host header (empty when missing). On loopback it must name this address and port (or
// localhost), so that a page whose name was pointed at 127.0.0.1 cannot read the view; beyond
// loopback the served address, or any name when bound to a wildcard address, the token guarding
// it.
bool host_allowed(const ServedAddress& served, std::string_view host);

// A WebSocket upgrade's Origin: the page's own (http:// and the request's Host), or none at all
// (a script, not a browser).
bool origin_allowed(std::optional<std::string_view> origin, std::string_view host);

// Equal, in a time that does not tell how much of a guess was right.
bool same_secret(std::string_view a, std::string_view b);

inline constexpr std::string_view kTokenCookie = "mpconsole_token";

// What a request's token says, with a token file in use.
struct TokenCheck {
  enum Kind { Allowed, Missing, Redirect } kind = Missing;
  std::string location;  // Redirect: the target without its token, to be asked again with the cookie
};
// `authorization` and `cookie` are the headers (empty when missing), `target` the request line's.
TokenCheck check_token(std::string_view token, std::string_view authorization, std::string_view cookie,
                       std::string_view target);
// The Set-Cookie value that a Redirect answer carries.
std::string token_cookie(std::string_view token);

// A request target's parts: "/api/history.csv?seconds=60" is path "/api/history.csv" and
// query "seconds=60".
struct Target {
  std::string_view path, query;
};
Target split_target(std::string_view target);
// The value of `name` in a query ("a=1&b=2"); empty when it is not there. No percent-decoding:
// the values the view takes are plain.
std::optional<std::string_view> query_value(std::string_view query, std::string_view name);
// The target without the `name` parameters.
std::string without_parameter(std::string_view target, std::string_view name);

}  // namespace web
