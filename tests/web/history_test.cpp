/*
 * Checks that stored meter readings are trimmed by age and come out as CSV rows with UTC times.
 */
#include "web/history.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t kT0 = 1'798'273'800'000;  // 2026-12-26T08:30:00.000Z

TEST(WebHistory, CsvHoldsTheWindowAskedOldestFirstWithEmptyMissingReadings) {
  web::History h;
  h.add({kT0 - 700'000, {1, 1, 1, 1}});  // falls out once ten minutes newer come
  h.add({kT0 - 120'000, {10, 20, 30, 40}});
  h.add({kT0 - 30'000, {11, std::nullopt, 0, 255}});
  h.add({kT0 - 1'500, {12, 0, std::nullopt, std::nullopt}});
  // The first point is 698.5 seconds older than the newest, past the ten minutes kept, so three
  // remain.
  ASSERT_EQ(h.points().size(), 3u);

  EXPECT_EQ(h.csv(60, kT0),
            "time,s_meter,po,swr,alc\n"
            "2026-12-26T08:29:30.000Z,11,,0,255\n"
            "2026-12-26T08:29:58.500Z,12,0,,\n");
  EXPECT_EQ(h.csv(1, kT0), "time,s_meter,po,swr,alc\n");
  // The header with its newline takes 24 characters; the next 25 are the first row's time and
  // comma.
  EXPECT_EQ(h.csv(600, kT0).substr(24, 25), "2026-12-26T08:28:00.000Z,");
}

TEST(WebHistory, IsoTimeHasMillisecondsInUtc) {
  EXPECT_EQ(web::iso_time(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(web::iso_time(kT0 + 123), "2026-12-26T08:30:00.123Z");
  EXPECT_EQ(web::iso_time(951'868'799'999), "2000-02-29T23:59:59.999Z");
}

}  // namespace
