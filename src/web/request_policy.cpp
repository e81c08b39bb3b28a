/*
 * Decides from a request's headers and target whether it may be served. Each check works on its
 * arguments alone and returns a verdict, leaving the response to the caller. The token check tries
 * three places in turn and, for a token in the query, hands back the target without it. Cookies
 * and queries are split by the same helper with different separators, and the views returned point
 * into the caller's text, which must outlive them.
 */
#include "web/request_policy.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace web {

namespace {

// std::tolower is undefined for negative values other than EOF, hence the casts.
bool same_text_any_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

bool wildcard(const ServedAddress& s) {
  return s.address == "0.0.0.0" || s.address == "::";
}

// The brackets keep the colons of an IPv6 address apart from the port's: "::1" and 8080 give
// "[::1]:8080".
std::string with_port(std::string_view host, bool ipv6, uint16_t port) {
  std::string name;
  if (ipv6) name += '[';
  name += host;
  if (ipv6) name += ']';
  name += ':';
  name += std::to_string(port);
  return name;
}

// Splits "a; b; c" (a cookie header) or "a&b&c" (a query) and calls `each` with every part.
template <typename Each>
void for_each_part(std::string_view text, char separator, Each each) {
  while (!text.empty()) {
    const size_t end = std::min(text.find(separator), text.size());
    std::string_view part = text.substr(0, end);
    while (part.starts_with(' ')) part.remove_prefix(1);
    if (!part.empty()) each(part);
    // Drops the part and its separator. The last part has none, so end + 1 would pass the end of
    // the text without the clamp.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
}

// The first match wins. The '=' must follow the name directly, so "tokens=1" is no match for
// "token", and "token=" gives an empty value rather than none.
std::optional<std::string_view> part_value(std::string_view text, char separator, std::string_view name) {
  std::optional<std::string_view> found;
  for_each_part(text, separator, [&](std::string_view part) {
    if (!found && part.size() > name.size() && part.starts_with(name) && part[name.size()] == '=')
      found = part.substr(name.size() + 1);
  });
  return found;
}

}  // namespace

bool host_allowed(const ServedAddress& served, std::string_view host) {
  // Comes before the wildcard test, so a missing Host is refused there too.
  if (host.empty()) return false;
  if (!served.loopback && wildcard(served)) return true;
  const bool ipv6 = served.address.find(':') != std::string::npos;
  std::vector<std::string> names = {with_port(served.address, ipv6, served.port)};
  if (served.loopback) names.push_back(with_port("localhost", false, served.port));
  // A browser leaves out the port it would use anyway.
  if (served.port == 80) {
    names.push_back(ipv6 ? "[" + served.address + "]" : served.address);
    if (served.loopback) names.emplace_back("localhost");
  }
  return std::ranges::any_of(names, [&](const std::string& name) { return same_text_any_case(host, name); });
}

bool origin_allowed(std::optional<std::string_view> origin, std::string_view host) {
  if (!origin) return true;
  constexpr std::string_view kScheme = "http://";
  return origin->starts_with(kScheme) && same_text_any_case(origin->substr(kScheme.size()), host);
}

bool same_secret(std::string_view a, std::string_view b) {
  // Unequal sizes are marked beforehand because the loop reads a missing byte as 0: "a" and "a"
  // followed by a zero byte would otherwise come out equal. Differences are gathered with OR, with
  // no early exit.
  unsigned char differ = a.size() == b.size() ? 0 : 1;
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    differ = static_cast<unsigned char>(differ | (x ^ y));
  }
  return differ == 0;
}

// The query comes last, so a request that also carries a valid cookie is allowed as it stands and
// not redirected.
TokenCheck check_token(std::string_view token, std::string_view authorization, std::string_view cookie,
                       std::string_view target) {
  constexpr std::string_view kBearer = "Bearer ";
  if (authorization.starts_with(kBearer) && same_secret(authorization.substr(kBearer.size()), token))
    return {TokenCheck::Allowed, {}};
  if (const auto value = part_value(cookie, ';', kTokenCookie); value && same_secret(*value, token))
    return {TokenCheck::Allowed, {}};
  if (const auto value = query_value(split_target(target).query, "token");
      value && same_secret(*value, token))
    return {TokenCheck::Redirect, without_parameter(target, "token")};
  return {TokenCheck::Missing, {}};
}

// HttpOnly hides the cookie from page scripts, and SameSite=Strict keeps it off requests that
// other sites start. With no expiry given, it lasts for the browser session.
std::string token_cookie(std::string_view token) {
  return std::string(kTokenCookie) + "=" + std::string(token) + "; HttpOnly; SameSite=Strict; Path=/";
}

Target split_target(std::string_view target) {
  const size_t q = target.find('?');
  if (q == std::string_view::npos) return {target, {}};
  return {target.substr(0, q), target.substr(q + 1)};
}

std::optional<std::string_view> query_value(std::string_view query, std::string_view name) {
  return part_value(query, '&', name);
}

// "/p?a=1&token=x&b=2" without "token" gives "/p?a=1&b=2", and "/p?token=x" gives "/p" with no '?'
// left. A bare "token" is dropped as well, though query_value finds no value in it.
std::string without_parameter(std::string_view target, std::string_view name) {
  const Target t = split_target(target);
  std::string query;
  for_each_part(t.query, '&', [&](std::string_view part) {
    if (part == name || (part.starts_with(name) && part.size() > name.size() && part[name.size()] == '='))
      return;
    if (!query.empty()) query += '&';
    query += part;
  });
  return std::string(t.path) + (query.empty() ? "" : "?" + query);
}

}  // namespace web
