/*
 * Checks the rules that decide whether an HTTP request is accepted: the Host header against the
 * served address, the Origin against the Host, and a token from one of three places. The functions
 * take plain strings and a small address record, so no server is started. The last test covers the
 * helpers that take a request target and its query apart.
 */
#include "web/request_policy.h"

#include <gtest/gtest.h>

namespace {

TEST(WebRequestPolicy, HostMustNameTheServedAddressOnLoopback) {
  const web::ServedAddress v4{"127.0.0.1", 8147, true};
  const web::ServedAddress v6{"::1", 8147, true};
  const web::ServedAddress lan{"192.168.1.5", 8147, false};
  const web::ServedAddress any{"0.0.0.0", 8147, false};
  struct Case {
    const web::ServedAddress& served;
    std::string_view host;
    bool allowed;
  };
  const Case cases[] = {
      {v4, "127.0.0.1:8147", true},
      {v4, "localhost:8147", true},
      {v4, "LOCALHOST:8147", true},
      {v4, "", false},
      {v4, "127.0.0.1", false},  // another port
      {v4, "127.0.0.1:8148", false},
      {v4, "evil.example:8147", false},  // a name pointed at this host
      {v4, "localhost:8147.evil", false},
      {v6, "[::1]:8147", true},
      {v6, "localhost:8147", true},
      {v6, "::1:8147", false},
      {lan, "192.168.1.5:8147", true},
      {lan, "localhost:8147", false},
      {lan, "shack.example:8147", false},
      {any, "shack.example:8147", true},
      {any, "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(web::host_allowed(c.served, c.host), c.allowed) << c.served.address << " Host: " << c.host;
  }
}

TEST(WebRequestPolicy, OriginMustBeThePagesOwnOrMissing) {
  // A request with no Origin header is accepted, unlike one whose Origin is the text null.
  EXPECT_TRUE(web::origin_allowed(std::nullopt, "127.0.0.1:8147"));
  EXPECT_TRUE(web::origin_allowed("http://127.0.0.1:8147", "127.0.0.1:8147"));
  EXPECT_TRUE(web::origin_allowed("http://Localhost:8147", "localhost:8147"));
  EXPECT_FALSE(web::origin_allowed("http://evil.example", "127.0.0.1:8147"));
  // Host and port match here, but the scheme is part of an origin too.
  EXPECT_FALSE(web::origin_allowed("https://127.0.0.1:8147", "127.0.0.1:8147"));
  EXPECT_FALSE(web::origin_allowed("http://127.0.0.1:8147.evil.example", "127.0.0.1:8147"));
  EXPECT_FALSE(web::origin_allowed("null", "127.0.0.1:8147"));
}

TEST(WebRequestPolicy, TokenFromHeaderCookieOrOnceInTheAddress) {
  const std::string token = "0123456789abcdef";
  using K = web::TokenCheck::Kind;
  struct Case {
    std::string_view authorization, cookie, target;
    K kind;
    std::string_view location;
  };
  // A right token in the address gives a redirect whose location drops it and keeps the other
  // parameter, whichever side it stood on. A bearer token with one character changed or one short
  // counts as missing.
  const Case cases[] = {
      {"Bearer 0123456789abcdef", "", "/", K::Allowed, ""},
      {"Bearer 0123456789abcdeg", "", "/", K::Missing, ""},
      {"Bearer 0123456789abcde", "", "/", K::Missing, ""},
      {"Basic 0123456789abcdef", "", "/", K::Missing, ""},
      {"", "", "/", K::Missing, ""},
      {"", "theme=dark; mpconsole_token=0123456789abcdef", "/api/radio", K::Allowed, ""},
      {"", "mpconsole_token=wrong", "/", K::Missing, ""},
      {"", "", "/?token=0123456789abcdef", K::Redirect, "/"},
      {"", "", "/?view=picture&token=0123456789abcdef", K::Redirect, "/?view=picture"},
      {"", "", "/?token=0123456789abcdef&view=picture", K::Redirect, "/?view=picture"},
      {"", "", "/?token=nope", K::Missing, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.authorization) + " | " + std::string(c.cookie) + " | " +
                 std::string(c.target));
    const web::TokenCheck check = web::check_token(token, c.authorization, c.cookie, c.target);
    EXPECT_EQ(check.kind, c.kind);
    EXPECT_EQ(check.location, c.location);
  }
  EXPECT_EQ(web::token_cookie(token), "mpconsole_token=0123456789abcdef; HttpOnly; SameSite=Strict; Path=/");
}

TEST(WebRequestPolicy, QueryValues) {
  EXPECT_EQ(web::query_value("seconds=60", "seconds"), "60");
  EXPECT_EQ(web::query_value("a=1&seconds=", "seconds"), "");
  // The name must match whole, not just as a prefix. An absent name gives nullopt, while a present
  // one with nothing after the equals sign gives an empty value.
  EXPECT_EQ(web::query_value("secondsx=1", "seconds"), std::nullopt);
  EXPECT_EQ(web::split_target("/api/history.csv?seconds=5").path, "/api/history.csv");
  EXPECT_EQ(web::split_target("/").query, "");
}

}  // namespace
