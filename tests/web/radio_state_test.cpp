/*
 * Turns a view of the radio into JSON and checks the parsed result, first with nothing read and
 * then with values of different ages. The view is filled with times on a microsecond clock; the
 * JSON reports ages in milliseconds, counted back from the time passed to the helper.
 */
#include "web/radio_state.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "rigctl/view_fixture.h"

namespace {

using nlohmann::json;

// The notice and the wall-clock time are fixed, so a test varies only the view and the moment from
// which ages are counted.
json answer(const rigctl::RadioView& view, uint64_t now_us) {
  return json::parse(
      web::radio_json(web::radio_state(view), "no reply from radio", now_us, 1'798'273'800'000));
}

TEST(WebRadioJson, BeforeTheFirstReplyEverythingIsNullButTheNames) {
  const rigctl::RadioView view;
  const json j = answer(view, 5'000'000);
  EXPECT_EQ(j["time_ms"], 1'798'273'800'000u);
  EXPECT_EQ(j["notice"], "no reply from radio");
  EXPECT_TRUE(j["vfo_a"].is_null());
  EXPECT_TRUE(j["vfo_b"].is_null());
  EXPECT_TRUE(j["flags"].is_null());
  EXPECT_TRUE(j["flags_age_ms"].is_null());
  EXPECT_EQ(j["fresh_ms"], 1500);
  ASSERT_EQ(j["meters"].size(), 14u);
  EXPECT_EQ(j["meters"][2]["name"], "PO meter");
  EXPECT_EQ(j["meters"][2]["code"], "80");
  for (const json& m : j["meters"]) {
    EXPECT_TRUE(m["raw"].is_null());
    EXPECT_TRUE(m["age_ms"].is_null());
  }
}

TEST(WebRadioJson, ValuesWithTheirAgesStaleOnesOlderThanFresh) {
  rigctl::RadioView view;
  read_everything(view, 1'000'000);
  view.meter_read(cat::kMainSMeter, 120, 3'400'000);  // a fresh one beside the stale rest
  const json j = answer(view, 3'500'000);
  EXPECT_EQ(j["vfo_a"]["frequency_hz"], 14'195'000);
  EXPECT_EQ(j["vfo_a"]["mode"], "USB");
  EXPECT_EQ(j["vfo_a"]["clarifier"], false);
  EXPECT_EQ(j["vfo_a"]["age_ms"], 2500);
  EXPECT_EQ(j["vfo_b"]["frequency_hz"], 7'050'000);
  EXPECT_EQ(j["vfo_b"]["mode"], "LSB");
  EXPECT_EQ(j["meters"][0]["raw"], 120);
  EXPECT_EQ(j["meters"][0]["age_ms"], 100);
  EXPECT_EQ(j["meters"][1]["raw"], 0);
  EXPECT_EQ(j["meters"][1]["age_ms"], 2500);
  // A reading older than fresh_ms is still sent with its value; its age, 2500 against 1500, is
  // what marks it stale.
  EXPECT_GT(j["meters"][1]["age_ms"].get<int>(), j["fresh_ms"].get<int>());
  ASSERT_EQ(j["flags"].size(), 42u);
  EXPECT_EQ(j["flags"]["CAT system activated"], true);
  EXPECT_EQ(j["flags"]["split frequency operation"], false);
  EXPECT_EQ(j["flags_age_ms"], 2500);
  EXPECT_EQ(j["answering"], true);

  // One failed read after the good ones is enough to turn answering false.
  view.read_failed(rigctl::kVfoItem, 3'600'000);
  EXPECT_EQ(answer(view, 3'700'000)["answering"], false);
}

}  // namespace
