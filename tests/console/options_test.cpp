/*
 * Feeds argument lists to console::parse_options and checks what comes back: a server's address
 * and port, a server switched off, or an error text. One table serves three servers, and two flags
 * in each row pick the one that is compared, so a row says nothing about the other two. A second
 * test covers the path of the token file and the usage text.
 */
#include "console/options.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleOptions, ServersAddressAndPortOrOffAndClearErrors) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    // Also empty in the rows that must fail, where it is not read.
    std::string address;  // "" when the server is off
    uint16_t port;
    // Looked for anywhere in the error. An empty string would match any text, so a failing row
    // needs words of its own.
    std::string error_has;
    bool flrig = false;  // the row is about the flrig server, else the rig-control one
    bool web = false;    // the row is about the browser view
  };
  const Case cases[] = {
      {{}, true, "127.0.0.1", 4532, ""},
      {{"--rigctld", "4533"}, true, "127.0.0.1", 4533, ""},
      {{"--rigctld=0.0.0.0:4534"}, true, "0.0.0.0", 4534, ""},
      {{"--no-rigctld"}, true, "", 0, ""},
      {{"--rigctld"}, false, "", 0, "--rigctld needs"},
      {{"--rigctld", "99999"}, false, "", 0, "--rigctld 99999"},
      {{"--rigctld", "host:port"}, false, "", 0, "--rigctld host:port"},
      {{"--verbose"}, false, "", 0, "unknown argument --verbose"},
      {{}, true, "127.0.0.1", 12345, "", true},
      {{"--flrig=12346"}, true, "127.0.0.1", 12346, "", true},
      {{"--flrig", "::1"}, true, "::1", 12345, "", true},
      {{"--no-flrig", "--rigctld", "4533"}, true, "", 0, "", true},
      {{"--flrig"}, false, "", 0, "--flrig needs", true},
      {{"--flrig", "localhost:0"}, false, "", 0, "--flrig localhost:0", true},
      {{}, true, "127.0.0.1", 8147, "", false, true},
      {{"--web", "0"}, true, "127.0.0.1", 0, "", false, true},
      {{"--web=[::1]:8150"}, true, "::1", 8150, "", false, true},
      {{"--no-web"}, true, "", 0, "", false, true},
      {{"--web"}, false, "", 0, "--web needs [ADDR:]PORT", false, true},
      {{"--web", "8147x"}, false, "", 0, "--web 8147x", false, true},
      {{"--web", "0.0.0.0:8147"}, false, "", 0, "--web on 0.0.0.0:8147 needs --web-token-file", false, true},
      {{"--web", "0.0.0.0:8147", "--web-token-file", "/etc/mp-token"}, true, "0.0.0.0", 8147, "", false, true},
      {{"--web-token-file"}, false, "", 0, "--web-token-file needs FILE", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::string error;
    const std::optional<console::Options> options = console::parse_options(c.args, &error);
    // Leaves the whole test at the first row that goes the wrong way, so the options are not
    // dereferenced when there are none.
    ASSERT_EQ(options.has_value(), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.error_has), std::string::npos) << error;
      continue;
    }
    // The web flag is asked first, and with neither flag set the row is about rigctld. The row
    // "--no-flrig --rigctld 4533" has flrig set, so it expects no server although rigctld was
    // given a port.
    const auto& server = c.web ? options->web : c.flrig ? options->flrig : options->rigctld;
    EXPECT_EQ(server.has_value(), !c.address.empty());
    if (server) {
      EXPECT_EQ(server->address, c.address);
      EXPECT_EQ(server->port, c.port);
    }
  }
}

TEST(ConsoleOptions, TheTokenFileIsKeptAndTheHelpSaysTheWebPort) {
  std::string error;
  const auto options = console::parse_options({"--web-token-file=/run/token", "--web", "192.168.1.5:8200"}, &error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->web_token_file, "/run/token");
  EXPECT_NE(console::usage_text().find("127.0.0.1:8147"), std::string::npos);
}

}  // namespace
