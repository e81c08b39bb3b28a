/*
 * Checks how a listen-address text is split into an address and a port, and what the result then
 * says about itself. The first test runs a table of accepted and refused texts through the parser;
 * the second takes texts that must parse and asks the result whether it is loopback and how it
 * prints.
 */
#include "rigctl/listen_address.h"

#include <gtest/gtest.h>

namespace {

struct AddressCase {
  const char* text;
  const char* address;  // nullptr: refused
  uint16_t port;
};

TEST(ListenAddress, PortAloneStaysOnLoopbackAndBadTextIsRefusedWithAReason) {
  const AddressCase cases[] = {
      {"4533", "127.0.0.1", 4533},   {"127.0.0.1:4532", "127.0.0.1", 4532}, {"0.0.0.0:65535", "0.0.0.0", 65535},
      {"localhost:1", "127.0.0.1", 1}, {"192.168.1.20:4532", "192.168.1.20", 4532},
      {"", nullptr, 0},              {"0", nullptr, 0},                     {"65536", nullptr, 0},
      {"45x", nullptr, 0},           {"-1", nullptr, 0},                    {"127.0.0.1:", nullptr, 0},
      {":4532", nullptr, 0},         {"1.2.3:4532", nullptr, 0},            {"1.2.3.256:4532", nullptr, 0},
      {"1.2.3.4.5:4532", nullptr, 0}, {"radio.local:4532", nullptr, 0},
      // Leading zeros read as octal elsewhere: refused rather than guessed.
      {"010.0.0.1:4532", nullptr, 0}, {"127.0.0.01:4532", nullptr, 0},   {"1.2.3.4:04532", nullptr, 0},
      // IPv6: in brackets with a port, or alone (a text with colons within is all address).
      {"[::1]:4532", "::1", 4532},     {"::1", "::1", 4532},              {"[::]:4599", "::", 4599},
      {"[::1]", "::1", 4532},          {"[fe80::1]:1", "fe80::1", 1},     {"::1:4532", "::1:4532", 4532},
      {"[::1]4532", nullptr, 0},       {"[::1]:", nullptr, 0},            {"[::1", nullptr, 0},
      {"[127.0.0.1]:4532", nullptr, 0}, {"[fe80::zz]:1", nullptr, 0},     {":::1", nullptr, 0},
  };
  for (const auto& c : cases) {
    // Fresh for each row, so a reason left by an earlier refusal cannot satisfy the check.
    std::string error;
    const auto parsed = rigctl::parse_listen_address(c.text, &error);
    if (!c.address) {
      EXPECT_FALSE(parsed) << c.text;
      EXPECT_FALSE(error.empty()) << c.text;
      continue;
    }
    ASSERT_TRUE(parsed) << c.text << ": " << error;
    EXPECT_EQ(parsed->address, c.address);
    EXPECT_EQ(parsed->port, c.port);
  }
}

TEST(ListenAddress, OnlyLoopbackIsPrivateAndTheTextNamesWhere) {
  EXPECT_TRUE(rigctl::parse_listen_address("4532", nullptr)->loopback());
  // Loopback is wider than the one address 127.0.0.1.
  EXPECT_TRUE(rigctl::parse_listen_address("127.0.0.2:1", nullptr)->loopback());
  EXPECT_TRUE(rigctl::parse_listen_address("[::1]:1", nullptr)->loopback());
  EXPECT_FALSE(rigctl::parse_listen_address("0.0.0.0:4599", nullptr)->loopback());
  EXPECT_FALSE(rigctl::parse_listen_address("[::]:4599", nullptr)->loopback());
  // The brackets come back for IPv6: without them the port would read as part of the address, as
  // "::1:4532" does in the table above.
  EXPECT_EQ(rigctl::parse_listen_address("[::1]:4599", nullptr)->text(), "[::1]:4599");
  EXPECT_EQ(rigctl::parse_listen_address("0.0.0.0:4599", nullptr)->text(), "0.0.0.0:4599");
}

}  // namespace
