// With the flrig door listening and no client, the console's wire is what it is without the
// door, byte for byte and at the same moments.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "console/rig.h"
#include "host/host_clock.h"
#include "host/net/flrig_server.h"

namespace {

using Crossing = std::tuple<uint8_t, uint64_t, bool>;

std::vector<Crossing> Crossings(const TapLine& wire) {
  std::vector<Crossing> out;
  for (const WireByte& b : wire.both) out.emplace_back(b.byte, b.at_us, b.sent);
  return out;
}

TEST(QuietDoor, WithNoClientTheWireIsAsWithoutTheServerByteForByte) {
  host::HostClock host_clock;
  Rig served, alone;
  host::FlrigServerSettings settings;
  settings.port = 0;
  host::FlrigServer server(served.pc.radio_view, host_clock, settings);
  const pc::Outcome started = server.start();
  ASSERT_TRUE(started) << started.why();
  served.machine.add_source(server);
  for (Rig* rig : {&served, &alone}) {
    rig->start();
    rig->pass();
    rig->type("A");  // a frequency entry, its digits slow
    for (size_t i = 0; i < 5; ++i) rig->type(std::string(1, "07050"[i]), rig->now() + (500 + i) * Rig::kMs);
    rig->pass();
    rig->type("s");  // scanning off for a while
    rig->type("S", rig->now() + 3 * Rig::kSecond);
    rig->pass();
    rig->pass();
    rig->commands();
  }
  served.machine.remove_source(server);
  EXPECT_GT(served.command_count(), 3 * OnePassCommands().size());
  EXPECT_EQ(Crossings(served.wire), Crossings(alone.wire));
}

}  // namespace
