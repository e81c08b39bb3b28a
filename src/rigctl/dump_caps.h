#pragma once
#include <string>

namespace rigctl {

// The capabilities as \dump_caps prints them, in the reference server's layout for this radio,
// with what this server serves: the reads and writes of the command table, the meters' levels,
// no functions, memories or VFO operations.
std::string dump_caps_text();

// The readable levels as "l ?" lists them: names, each followed by a space.
std::string level_names();

}  // namespace rigctl
