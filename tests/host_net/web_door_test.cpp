// The browser view joined to a machine's waiting points: what the main flow hands over, and
// when, and the keys it takes back.
#include "host/net/web_door.h"

#include <gtest/gtest.h>

#include "host/host_clock.h"
#include "host_net/web_clients.h"
#include "pc/machine.h"
#include "rigctl/view_fixture.h"
#include "support/recording_console.h"
#include "web/picture.h"

namespace {

using namespace web_clients;

class WebDoorTest : public testing::Test {
 protected:
  WebDoorTest() {
    host::WebServerSettings settings;
    settings.port = 0;
    door.emplace(frame, notices, view, keyboard, clock, settings);
    EXPECT_TRUE(door->start().ok());
    machine.add_source(*door);
  }
  ~WebDoorTest() override { machine.remove_source(*door); }

  // The main flow at its waiting points for a while.
  void run_for(std::chrono::milliseconds time) {
    machine.sleep_until(clock.now_us() + static_cast<uint64_t>(time.count()) * 1000);
  }
  RawClient::Response get_from_door(const std::string& target) {
    RawClient client(door->port());
    client.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(door->port()) +
                "\r\n\r\n");
    return client.response();
  }

  host::HostClock clock;
  pc::Machine machine{clock};
  RecordingConsole console;
  screen::Keyboard keyboard{machine, console};
  screen::Framebuffer frame;
  mp::link::Notices notices;
  rigctl::RadioView view;
  std::optional<host::WebDoor> door;
};

TEST_F(WebDoorTest, ChangesReachAViewerAndNothingGoesWhenNothingChanged) {
  const std::vector<uint8_t> at_start = frame.pixels();
  frame.fill_span(0, 799, 5, 2);
  run_for(50ms);  // nobody watches: the picture stays as it was handed over at the start
  Viewer viewer(door->port());
  EXPECT_EQ(viewer.read_json()["type"], "hello");
  std::vector<uint8_t> seen(frame.pixels().size(), 0xEE);
  ASSERT_TRUE(web::apply_picture(viewer.read(), seen));
  EXPECT_EQ(seen, at_start);
  // The viewer's joining has the main flow hand over the present picture.
  run_for(20ms);
  ASSERT_TRUE(web::apply_picture(viewer.read(), seen));
  EXPECT_EQ(seen, frame.pixels());

  // Nothing changes: nothing is sent.
  run_for(300ms);
  EXPECT_TRUE(viewer.quiet_for(100ms));

  // A pixel and the notice; the picture waits for its turn, then goes on its own.
  frame.set(400, 300, 12);
  notices.post("no reply from radio");
  run_for(100ms);
  bool binary = false;
  std::string message = viewer.read(&binary);
  if (!binary) {
    EXPECT_EQ(json::parse(message)["text"], "no reply from radio");
    message = viewer.read(&binary);
  }
  ASSERT_TRUE(binary);
  ASSERT_TRUE(web::apply_picture(message, seen));
  EXPECT_EQ(seen, frame.pixels());

  // Quiet long enough for the server to give up its turns: a change still goes.
  run_for(1500ms);
  EXPECT_TRUE(viewer.quiet_for(10ms));
  frame.set(401, 300, 13);
  run_for(100ms);
  ASSERT_TRUE(web::apply_picture(viewer.read(), seen));
  EXPECT_EQ(seen, frame.pixels());
}

TEST_F(WebDoorTest, TheRadioAndAPointForEachMainSMeterReading) {
  read_everything(view, clock.now_us());
  run_for(10ms);
  const json radio = json::parse(get_from_door("/api/radio").body);
  EXPECT_EQ(radio["vfo_a"]["frequency_hz"], 14'195'000);
  EXPECT_EQ(radio["meters"][0]["raw"], 96);

  view.meter_read(cat::kPoMeter, 50, clock.now_us());  // not a pass
  run_for(10ms);
  view.meter_read(cat::kMainSMeter, 97, clock.now_us());
  run_for(10ms);
  run_for(10ms);  // nothing new: no point
  const std::string csv = get_from_door("/api/history.csv").body;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3) << csv;
  EXPECT_NE(csv.find(",96,0,0,0\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",97,50,0,0\n"), std::string::npos) << csv;
}

TEST_F(WebDoorTest, KeysTypedInAViewerReachTheKeyboardAsTheWindowsDo) {
  Viewer viewer(door->port());
  viewer.write_text(R"({"type":"key","key":"s"})");
  viewer.write_text(R"({"type":"key","key":"F1"})");
  std::vector<int> codes;
  const uint64_t give_up = clock.now_us() + 20'000'000;
  while (codes.size() < 3 && clock.now_us() < give_up) {
    if (keyboard.key_pressed()) codes.push_back(keyboard.read_key());
  }
  EXPECT_EQ(codes, (std::vector<int>{'s', 0, 0x3B}));
}

}  // namespace
