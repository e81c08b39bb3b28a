#pragma once
#include <array>
#include <string>

#include "screen/palette.h"
#include "web/history.h"

namespace web {

// The text messages a viewer is sent over its WebSocket.

// The first: the screen's size and palette, the notice, the history so far as
// [[t_ms, s, po, swr, alc], ...] (null for a missing reading).
std::string hello_message(const std::array<screen::Rgb, 256>& palette, const std::string& notice,
                          const History& history);
// The link notice changed.
std::string notice_message(const std::string& text);
// A pass: {"type":"point","t":..,"s":..,"po":..,"swr":..,"alc":..}.
std::string point_message(const Point& point);

}  // namespace web
