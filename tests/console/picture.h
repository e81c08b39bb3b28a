#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "screen/framebuffer.h"

// Reference pictures of the whole screen, kept as run-length text of palette indices:
// "800 600" on the first line, then "index*count" runs in raster order.
namespace picture {

std::string encode(const std::vector<uint8_t>& pixels);
std::optional<std::vector<uint8_t>> decode(const std::string& text);

// Through the default palette, for looking at a picture (converted to PNG by hand).
void write_ppm(const std::string& path, const std::vector<uint8_t>& pixels);

// Compares the frame with tests/console/data/<name>.rle. With MP_UPDATE_PICTURES=1 in the
// environment it writes the reference instead. On a difference it writes the frame to
// <name>.actual.ppm in the build directory (and, when updating, <name>.ppm there to look at). Returns a
// description of the difference, or "".
std::string compare_with_reference(const screen::Framebuffer& frame, const std::string& name);

}  // namespace picture
