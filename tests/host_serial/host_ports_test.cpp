/*
 * Checks how order_host_ports merges by-id links, given as pairs of link and target, with onboard
 * device paths into one list: links come first, then the onboard devices no link points to.
 */
#include "host/serial/host_ports.h"

#include <gtest/gtest.h>

using host::order_host_ports;

TEST(HostPorts, AdaptersByNameFirstThenOnboardUartsByNumber) {
  const std::vector<host::ByIdLink> by_id = {
      {"/dev/serial/by-id/usb-Silicon_CP2102-if00-port0", "/dev/ttyUSB1"},
      {"/dev/serial/by-id/usb-FTDI_FT232R_A9XYZ-if00-port0", "/dev/ttyUSB0"},
  };
  // Shuffled, with a two-digit number, so that sorting as text would show: it would put ttyS10
  // before ttyS2.
  const std::vector<std::string> onboard = {"/dev/ttyS10", "/dev/ttyS2", "/dev/ttyS0", "/dev/ttyS1"};
  EXPECT_EQ(order_host_ports(by_id, onboard),
            (std::vector<std::string>{"/dev/serial/by-id/usb-FTDI_FT232R_A9XYZ-if00-port0",
                                      "/dev/serial/by-id/usb-Silicon_CP2102-if00-port0", "/dev/ttyS0",
                                      "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS10"}));
}

TEST(HostPorts, OnboardUartNamedByAByIdLinkIsListedOnce) {
  // The link's target is what matches the onboard entry: ttyS1 drops out of the second group and
  // stays reachable under its by-id name.
  const std::vector<host::ByIdLink> by_id = {{"/dev/serial/by-id/pci-16550-port1", "/dev/ttyS1"}};
  EXPECT_EQ(order_host_ports(by_id, {"/dev/ttyS1", "/dev/ttyS0"}),
            (std::vector<std::string>{"/dev/serial/by-id/pci-16550-port1", "/dev/ttyS0"}));
}

TEST(HostPorts, NothingThereGivesNoPorts) {
  EXPECT_TRUE(order_host_ports({}, {}).empty());
  EXPECT_EQ(order_host_ports({}, {"/dev/ttyS3"}), std::vector<std::string>{"/dev/ttyS3"});
}
