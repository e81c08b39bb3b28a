#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace web {

// The meters the history keeps, in its columns' order.
inline constexpr size_t kHistoryMeters = 4;  // main S-meter, PO, SWR, ALC

// One pass: when the main S-meter reading was confirmed (unix ms) and the readings then.
struct Point {
  uint64_t t_ms = 0;
  std::array<std::optional<uint8_t>, kHistoryMeters> values{};
  bool operator==(const Point&) const = default;
};

// The last ten minutes of passes, oldest first.
class History {
 public:
  static constexpr uint64_t kKeepMs = 600'000;
  static constexpr unsigned kMaxSeconds = 600;

  // A point older than the newest is kept in order of arrival; what falls out of the window
  // of the newest goes.
  void add(const Point& point);
  const std::deque<Point>& points() const { return points_; }

  // "time,s_meter,po,swr,alc" and a row for each point of the last `seconds` before `now_ms`.
  std::string csv(unsigned seconds, uint64_t now_ms) const;

 private:
  std::deque<Point> points_;
};

// "2026-12-26T08:30:00.123Z".
std::string iso_time(uint64_t unix_ms);

}  // namespace web
