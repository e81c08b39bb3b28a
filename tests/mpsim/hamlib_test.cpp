// Cross-check against an independent implementation of the radio's CAT protocol: Hamlib's
// rigctl must read back what the simulator holds, and its frequency command must arrive as the
// bytes the console sends.
#include <cstdio>

#include "sim_process.h"

namespace {

constexpr int kHamlibFt1000mp = 1024;

bool have_rigctl() { return std::system("command -v rigctl > /dev/null 2>&1") == 0; }

std::vector<std::string> run_rigctl(const std::string& device, const std::string& commands) {
  const std::string line = "timeout 60 rigctl -m " + std::to_string(kHamlibFt1000mp) + " -r " + device +
                           " -s 4800 -C cache_timeout=0 " + commands + " 2>/dev/null";
  std::vector<std::string> out;
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string text = buffer;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    out.push_back(text);
  }
  pclose(pipe);
  return out;
}

TEST(Hamlib, RigctlReadsWhatTheSimulatorHoldsAndSetsVfoAAsTheConsoleDoes) {
  if (!have_rigctl()) GTEST_SKIP() << "rigctl (libhamlib-utils) is not installed";
  ScratchDir dir;
  const std::string link = dir.path + "/radio", log = dir.path + "/log";
  SimProcess sim({"--link", link, "--vfo-a-hz", "28074000", "--mode-a", "FM", "--vfo-b-hz", "3573000", "--mode-b",
                  "LSB"},
                 log);
  ASSERT_FALSE(sim.next_line().empty());

  // f and m answer for the VFO selected with V; m gives the mode and then the passband.
  const auto out = run_rigctl(link, "f m V VFOB f m V VFOA F 14195000 f");
  ASSERT_EQ(out.size(), 7u) << read_file(log);
  EXPECT_EQ(out[0], "28074000");
  EXPECT_EQ(out[1], "FM");
  EXPECT_EQ(out[3], "3573000");
  EXPECT_EQ(out[4], "LSB");
  EXPECT_EQ(out[6], "14195000");

  const std::string text = read_file(log);
  EXPECT_NE(text.find(" rx 00 95 41 01 0A | set VFO-A 14195.00 kHz\n"), std::string::npos) << text;

  // The simulator holds the new frequency: a status update of our own shows it.
  Client radio(link);
  ASSERT_TRUE(radio.ok());
  const Bytes status = radio.exchange({0x00, 0x00, 0x00, 0x03, 0x10}, 32);
  ASSERT_EQ(status.size(), 32u);
  EXPECT_EQ(Bytes(status.begin() + 1, status.begin() + 5), (Bytes{0x01, 0x5A, 0x8E, 0xC0}));
  EXPECT_EQ(sim.stop(), 0);
}

}  // namespace
