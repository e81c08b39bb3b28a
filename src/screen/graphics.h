#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "screen/display.h"
#include "screen/framebuffer.h"
#include "screen/text_console.h"

namespace screen {

enum class FillPattern { Empty, Solid };

// The graphics kernel: one 800 x 600, 256-colour screen, the 8 x 8 font, lines and fills with
// both ends included. Drawing writes palette indices into the framebuffer.
class Graphics {
 public:
  static constexpr const char* kNotInitialized = "BGI Error: Graphics not initialized (use InitGraph)";

  // Ends the program with the code given, through the machine's termination chain; it does
  // not return.
  using ExitHook = std::function<void(int code)>;

  Graphics(ExitHook exit, TextConsole& console, Display& display);

  // Registers a driver by name, without detection; yields its driver number.
  int register_driver(std::string_view name);
  // Starts the screen. The driver directory is accepted for the caller's sake only: the
  // driver is built in, there is no file to load.
  void init_graph(int driver, int mode, std::string_view driver_directory);
  // Back to the text screen.
  void close_graph();
  bool is_open() const { return open_; }
  // Why the last start failed (or why there is no screen), in plain words; empty after a
  // good start. The host prints it on stderr under the kNotInitialized line.
  const std::string& failure() const { return failure_; }

  // Each of these, after a failed start (or none), writes kNotInitialized on the text console
  // and ends the program with exit code 1.
  void set_color(int colour);
  int color() const { return colour_; }
  void out_text_xy(int x, int y, std::string_view text);
  void line(int x1, int y1, int x2, int y2);
  void rectangle(int x1, int y1, int x2, int y2);
  void set_fill_style(FillPattern pattern, int colour);
  void bar(int x1, int y1, int x2, int y2);  // filled, both corners included, no outline

  const Framebuffer& frame() const { return frame_; }

  // Fields drawn again whole, with no wait between their erase and their texts (overdraw.h):
  // whether the field at (x, y) in `colour` was last drawn with `key` and no pixel of x1..x2 by
  // y..y + 7 has changed since. Drawing it again would then change nothing.
  bool field_stands(int x, int y, int colour, std::string_view key, int x1, int x2) const;
  // Notes the field's drawing with `key`, just after it.
  void note_field(int x, int y, int colour, std::string_view key);

 private:
  void require_open();
  void draw_line(int x1, int y1, int x2, int y2);

  // The last text drawn at a place in a colour, and the framebuffer's generation just after.
  struct DrawnText {
    std::string text;
    uint64_t generation = 0;
  };
  struct Place {
    int x, y;
    uint8_t colour;
    bool operator==(const Place&) const = default;
  };
  struct PlaceHash {
    size_t operator()(const Place& p) const {
      return std::hash<uint64_t>{}(uint64_t{static_cast<uint32_t>(p.x)} << 32 ^ static_cast<uint32_t>(p.y)) ^
             (size_t{p.colour} << 1);
    }
  };

  ExitHook exit_;
  TextConsole& console_;
  Display& display_;
  std::vector<std::string> drivers_;
  Framebuffer frame_;
  bool open_ = false;
  std::string failure_;
  int colour_ = 15;
  FillPattern fill_pattern_ = FillPattern::Solid;
  int fill_colour_ = 15;
  // Text drawn again where it stands untouched, in its colour, changes nothing: it is not drawn.
  std::unordered_map<Place, DrawnText, PlaceHash> drawn_;
  // The same for whole fields, by their texts.
  std::unordered_map<Place, DrawnText, PlaceHash> fields_;
};

}  // namespace screen
