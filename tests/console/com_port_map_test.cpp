/*
 * Checks how host ports and environment settings together fill the six COM ports, comparing each
 * port's description with a table. Settings come from the case's own map, so the variables of the
 * test process play no part.
 */
#include "console/com_port_map.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(ComPortMap, HostPortsFirstThenSimOnFiveAndSettingsOverride) {
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> host;
    std::array<std::string, 6> expected;
  };
  // A setting replaces the port in its own place and moves no other: with COM1 set, /dev/ttyS1
  // stays on COM2. The last case shows that case and surrounding blanks in a setting do not
  // matter.
  const Case cases[] = {
      {{}, {}, {"none", "none", "none", "none", "built-in simulated radio", "none"}},
      {{},
       {"/dev/serial/by-id/usb-a", "/dev/ttyS0"},
       {"/dev/serial/by-id/usb-a", "/dev/ttyS0", "none", "none", "built-in simulated radio", "none"}},
      {{{"MPCONSOLE_COM1", "/dev/pts/7"}, {"MPCONSOLE_COM5", "none"}, {"MPCONSOLE_COM6", "sim"}},
       {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3", "/dev/ttyS4"},
       {"/dev/pts/7", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3", "none", "built-in simulated radio"}},
      {{{"MPCONSOLE_COM1", " SIM "}, {"MPCONSOLE_COM2", "None"}, {"MPCONSOLE_COM3", "\t/dev/ttyUSB0 "}},
       {"/dev/ttyS0", "/dev/ttyS1"},
       {"built-in simulated radio", "none", "/dev/ttyUSB0", "none", "built-in simulated radio", "none"}},
  };
  for (const Case& c : cases) {
    const console::ComPortMap map = console::build_com_port_map(
        [&](const char* name) -> const char* {
          auto it = c.env.find(name);
          // Null means not set, as with getenv.
          return it == c.env.end() ? nullptr : it->second.c_str();
        },
        c.host);
    for (int i = 0; i < pc::kComPorts; ++i) EXPECT_EQ(map[i].describe(), c.expected[i]) << "COM" << i + 1;
  }
}

}  // namespace
