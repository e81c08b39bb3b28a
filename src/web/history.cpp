/*
 * Keeps a sliding window of meter readings in memory and writes a chosen stretch of it as CSV,
 * with times in UTC.
 */
#include "web/history.h"

#include <chrono>
#include <cstdio>

namespace web {

void History::add(const Point& point) {
  // Added before trimming, so the window is measured from this point, which itself always stays. A
  // point exactly kKeepMs older is kept too.
  points_.push_back(point);
  while (!points_.empty() && points_.front().t_ms + kKeepMs < point.t_ms) points_.pop_front();
}

std::string History::csv(unsigned seconds, uint64_t now_ms) const {
  std::string out = "time,s_meter,po,swr,alc\n";
  const uint64_t span_ms = uint64_t{seconds} * 1000;
  // Stops at 0, as the unsigned difference would wrap round and leave out every point.
  const uint64_t since = now_ms > span_ms ? now_ms - span_ms : 0;
  for (const Point& p : points_) {
    // Skips rather than stops, since points may stand out of time order.
    if (p.t_ms < since) continue;
    out += iso_time(p.t_ms);
    for (const std::optional<uint8_t>& v : p.values) {
      // The comma comes even without a reading, so later values keep their columns.
      out += ',';
      if (v) out += std::to_string(*v);
    }
    out += '\n';
  }
  return out;
}

std::string iso_time(uint64_t unix_ms) {
  using namespace std::chrono;
  const sys_time<milliseconds> t{milliseconds(unix_ms)};
  const sys_days day = floor<days>(t);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> time{t - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ld.%03ldZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(time.hours().count()), static_cast<long>(time.minutes().count()),
                static_cast<long>(time.seconds().count()), static_cast<long>(time.subseconds().count()));
  return text;
}

}  // namespace web
