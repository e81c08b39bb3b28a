#include "screen/graphics.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "screen/font8x8.h"

namespace screen {
namespace {

// Registered drivers are numbered after the built-in ones, as the kernel numbers user drivers.
constexpr int kFirstUserDriver = 10;
// The one mode of the 256-colour driver that the console uses: 800 x 600.
constexpr int kMode800x600 = 3;

}  // namespace

Graphics::Graphics(ExitHook exit, TextConsole& console, Display& display)
    : exit_(std::move(exit)), console_(console), display_(display), failure_("the graphics screen was not started") {}

int Graphics::register_driver(std::string_view name) {
  const auto found = std::find(drivers_.begin(), drivers_.end(), name);
  if (found != drivers_.end()) return kFirstUserDriver + static_cast<int>(found - drivers_.begin());
  drivers_.emplace_back(name);
  return kFirstUserDriver + static_cast<int>(drivers_.size()) - 1;
}

// The driver directory names where the driver file would be loaded from; the driver is
// built in, so it is accepted and not used.
void Graphics::init_graph(int driver, int mode, std::string_view /*driver_directory*/) {
  if (open_) close_graph();
  const int index = driver - kFirstUserDriver;
  if (index < 0 || index >= static_cast<int>(drivers_.size())) {
    failure_ = "driver number " + std::to_string(driver) + " was not registered";
    return;
  }
  if (mode != kMode800x600) {
    failure_ = "driver " + drivers_[static_cast<size_t>(index)] + " has no mode " + std::to_string(mode) +
               " (mode 3 is 800 x 600, 256 colours)";
    return;
  }
  frame_.clear();
  if (const pc::Outcome opened = display_.open(frame_); !opened) {
    failure_ = "the display could not be opened: " + opened.why();
    return;
  }
  failure_.clear();
  open_ = true;
  colour_ = 15;
  fill_pattern_ = FillPattern::Solid;
  fill_colour_ = 15;
}

void Graphics::close_graph() {
  if (!open_) return;
  display_.close();
  open_ = false;
  failure_ = "the graphics screen was closed";
}

void Graphics::require_open() {
  if (open_) return;
  console_.write_line(kNotInitialized);
  exit_(1);
  std::abort();  // a hook that returned: nothing may be drawn on a screen that is not there
}

void Graphics::set_color(int colour) {
  require_open();
  colour_ = colour;
}

void Graphics::out_text_xy(int x, int y, std::string_view text) {
  require_open();
  const auto ink = static_cast<uint8_t>(colour_);
  // Its cells' pixels as the last drawing of the same text here left them: drawing it again
  // would set them to the colour they have.
  const int right = x + kCellSize * static_cast<int>(text.size()) - 1;
  const auto [place, first] = drawn_.try_emplace(Place{x, y, ink});
  DrawnText& drawn = place->second;
  if (!first && drawn.text == text && !frame_.area_changed_since(x, y, right, y + kCellSize - 1, drawn.generation))
    return;
  const std::array<Glyph, 256>& cells = font();
  static_assert(kCellSize == 8, "a glyph row is one byte");
  frame_.set_cells(
      x, y, text.size(), [&](size_t i) { return cells[static_cast<uint8_t>(text[i])].data(); }, ink);
  drawn.text.assign(text);
  drawn.generation = frame_.generation();
}

bool Graphics::field_stands(int x, int y, int colour, std::string_view key, int x1, int x2) const {
  const auto field = fields_.find(Place{x, y, static_cast<uint8_t>(colour)});
  return field != fields_.end() && field->second.text == key &&
         !frame_.area_changed_since(x1, y, x2, y + kCellSize - 1, field->second.generation);
}

void Graphics::note_field(int x, int y, int colour, std::string_view key) {
  DrawnText& field = fields_[Place{x, y, static_cast<uint8_t>(colour)}];
  field.text.assign(key);
  field.generation = frame_.generation();
}

void Graphics::line(int x1, int y1, int x2, int y2) {
  require_open();
  draw_line(x1, y1, x2, y2);
}

// Bresenham's line: every step moves one pixel along the major axis, both ends drawn.
void Graphics::draw_line(int x1, int y1, int x2, int y2) {
  const auto ink = static_cast<uint8_t>(colour_);
  const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
  const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    frame_.set(x1, y1, ink);
    if (x1 == x2 && y1 == y2) break;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x1 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y1 += sy;
    }
  }
}

void Graphics::rectangle(int x1, int y1, int x2, int y2) {
  require_open();
  draw_line(x1, y1, x2, y1);
  draw_line(x2, y1, x2, y2);
  draw_line(x2, y2, x1, y2);
  draw_line(x1, y2, x1, y1);
}

void Graphics::set_fill_style(FillPattern pattern, int colour) {
  require_open();
  fill_pattern_ = pattern;
  fill_colour_ = colour;
}

void Graphics::bar(int x1, int y1, int x2, int y2) {
  require_open();
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  // The empty pattern fills with the background, whatever the fill colour.
  const auto ink = static_cast<uint8_t>(fill_pattern_ == FillPattern::Empty ? 0 : fill_colour_);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, kScreenWidth - 1);
  y2 = std::min(y2, kScreenHeight - 1);
  if (x1 > x2 || y1 > y2) return;
  frame_.fill_rect(x1, y1, x2, y2, ink);
}

}  // namespace screen
