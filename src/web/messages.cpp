/*
 * Builds the JSON texts for viewers: each message is filled as a JSON object and goes through one
 * shared serialiser. A missing reading becomes null both in the history rows and in a single
 * point. The rows carry no names and rely on the order of a point's values, while a single point
 * takes its names from a table.
 */
#include "web/messages.h"

#include <nlohmann/json.hpp>

#include "screen/framebuffer.h"

namespace web {

namespace {

using nlohmann::json;

// Indexed like Point::values, so the order here must be that of the values.
constexpr const char* kPointNames[kHistoryMeters] = {"s", "po", "swr", "alc"};

json reading(const std::optional<uint8_t>& v) {
  return v ? json(*v) : json(nullptr);
}

// Invalid UTF-8 in a notice is replaced by U+FFFD; the default handler would throw.
std::string text(const json& message) {
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string hello_message(const std::array<screen::Rgb, 256>& palette, const std::string& notice,
                          const History& history) {
  json colours = json::array();
  for (const screen::Rgb& c : palette) colours.push_back({c.r, c.g, c.b});
  json points = json::array();
  for (const Point& p : history.points()) {
    json row = {p.t_ms};
    for (const auto& v : p.values) row.push_back(reading(v));
    points.push_back(std::move(row));
  }
  return text({{"type", "hello"},
               {"width", screen::kScreenWidth},
               {"height", screen::kScreenHeight},
               {"palette", colours},
               {"notice", notice},
               {"history", points}});
}

std::string notice_message(const std::string& notice) {
  return text({{"type", "notice"}, {"text", notice}});
}

std::string point_message(const Point& point) {
  json message = {{"type", "point"}, {"t", point.t_ms}};
  for (size_t i = 0; i < kHistoryMeters; ++i) message[kPointNames[i]] = reading(point.values[i]);
  return text(message);
}

}  // namespace web
