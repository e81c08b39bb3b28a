#pragma once
#include <optional>
#include <string_view>

#include "screen/key_table.h"

namespace web {

// A viewer's key message, {"type":"key","key":"<KeyboardEvent.key>","ctrl":..,"alt":..,"shift":..},
// as the key press the window would report for it. Empty for what is no key the console takes
// (a modifier alone, a dead key, a key of no name here, a message of another kind or not one at
// all): ignored, as the window ignores such keys.
std::optional<screen::HostKey> key_from_message(std::string_view text);

}  // namespace web
