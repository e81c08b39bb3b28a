/*
 * Checks the conversion from a raw meter reading to the bar's last x, and that the row labels stay
 * clear of the bars.
 */
#include "panels/meter_scale.h"

#include <gtest/gtest.h>

#include "panels/meter_rows.h"

namespace {

TEST(BarEnd, EveryRawValueMatchesTheIntegerRule) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int raw = 0; raw <= 255; ++raw) {
    EXPECT_EQ(panels::BarEnd(static_cast<uint8_t>(raw)), 150 + (37 * raw + 50) / 100) << "raw " << raw;
  }
}

TEST(BarEnd, SampleResultsRoundHalvesUp) {
  // Reading 50 is an exact half: 18.5 pixels become 19, so the bar ends at 169.
  const struct {
    uint8_t raw;
    int16_t end;
  } cases[] = {{0, 150},   {1, 150},   {2, 151},   {50, 169},  {100, 187}, {128, 197},
               {150, 206}, {200, 224}, {250, 243}, {254, 244}, {255, 244}};
  for (const auto& c : cases) EXPECT_EQ(panels::BarEnd(c.raw), c.end) << "raw " << int(c.raw);
}

TEST(MeterRowTable, LabelsEndLeftOfTheBarArea) {
  for (const auto& row : panels::MeterRowTable) {
    EXPECT_LT(panels::kMeterLabelX + 8 * static_cast<int>(row.label.size()), panels::kMeterBarStartX)
        << row.label;
  }
}

}  // namespace
