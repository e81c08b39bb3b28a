#include "console/options.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleOptions, ServersAddressAndPortOrOffAndClearErrors) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string address;  // "" when the server is off
    uint16_t port;
    std::string error_has;
    bool flrig = false;  // the row is about the flrig server, else the rig-control one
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::string error;
    const std::optional<console::Options> options = console::parse_options(c.args, &error);
    ASSERT_EQ(options.has_value(), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.error_has), std::string::npos) << error;
      continue;
    }
    const auto& server = c.flrig ? options->flrig : options->rigctld;
    EXPECT_EQ(server.has_value(), !c.address.empty());
    if (server) {
      EXPECT_EQ(server->address, c.address);
      EXPECT_EQ(server->port, c.port);
    }
  }
}

}  // namespace
