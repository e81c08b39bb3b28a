#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "cat/meters.h"
#include "cat/status_flags.h"
#include "cat/vfo_record.h"
#include "rigctl/radio_view.h"

namespace web {

// What the console knows of the radio, copied for the browser view's thread: the values that
// reads show and when each item was last confirmed (the main flow's clock, microseconds).
struct RadioState {
  bool answering = true;
  std::optional<cat::VfoRecordBytes> vfo_a, vfo_b;
  std::array<std::optional<uint8_t>, cat::MeterTable.size()> meters{};
  std::optional<cat::FlagBytes> flags;
  std::array<std::optional<uint64_t>, rigctl::kItemCount> confirmed_us{};
  bool operator==(const RadioState&) const = default;
};

RadioState radio_state(const rigctl::RadioView& view);

// A value older than this is not live.
inline constexpr uint64_t kFreshMs = rigctl::RadioView::kFreshUs / 1000;

// The /api/radio answer: `now_us` on the clock of the confirmation times, `unix_ms` the wall
// clock at the same moment.
std::string radio_json(const RadioState& state, const std::string& notice, uint64_t now_us, uint64_t unix_ms);

}  // namespace web
