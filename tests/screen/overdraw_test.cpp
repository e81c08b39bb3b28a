/*
 * Checks that a field redraw which may be skipped leaves the same screen as erasing and drawing
 * each time. For each case two fresh screens get the same background, the same first drawing and
 * the same drawing in between; then one goes through redraw_field and the other through
 * erase_field and plain text output. Their frames must match pixel for pixel, and the frame's
 * generation, read just before the second redraw, tells whether that redraw was passed over.
 */
#include "screen/overdraw.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "pc/machine.h"
#include "pc/virtual_clock.h"
#include "support/headless_display.h"
#include "support/recording_console.h"

namespace {

using screen::FieldText;
using screen::Graphics;

// One screen redrawn field by field, one by erasing and drawing every time.
struct Screen {
  // Members are initialised in this order: the machine is built from the clock, and graphics comes
  // last. Its exit callback captures this, so a Screen must stay where it was made.
  pc::VirtualClock clock;
  pc::Machine machine{clock};
  RecordingConsole console;
  HeadlessDisplay display;
  Graphics graphics{[this](int code) { machine.exit(code); }, console, display};

  Screen() { graphics.init_graph(graphics.register_driver("SVGA256"), 3, "c:\\"); }
};

constexpr int kX = 400, kY = 100, kCells = 6, kSignX = 395, kTextX = 413;

struct Drawing {
  std::string_view sign, text;
  int colour = screen::kWhite;
};

// What every drawing of a field shows: its cells erased, then its texts. A redraw passed over
// must leave the screen as this would.
void erase_and_draw(Graphics& g, const Drawing& d) {
  screen::erase_field(g, kX, kY, kCells, d.colour);
  if (!d.sign.empty()) g.out_text_xy(kSignX, kY, d.sign);
  if (!d.text.empty()) g.out_text_xy(kTextX, kY, d.text);
}

void redraw(Graphics& g, const Drawing& d) {
  // Both texts go in even when empty, whereas erase_and_draw skips empty ones; the cases in which
  // a sign or text goes away compare the two.
  screen::redraw_field(g, kX, kY, kCells, {{kSignX, d.sign}, {kTextX, d.text}}, d.colour);
}

TEST(RedrawField, ShowsWhatEraseAndDrawShowAndPassesOverOnlyAFieldStandingAsItWas) {
  struct Case {
    const char* what;
    Drawing first;
    std::function<void(Graphics&)> between;  // drawn on both screens after the first drawing
    Drawing second;
    bool passed_over;
  };
  const auto pixel = [](int x, int y, int colour) {
    return [=](Graphics& g) {
      g.set_color(colour);
      // Both ends coincide, so the line sets a single pixel.
      g.line(x, y, x, y);
    };
  };
  const Case cases[] = {
      {"the same texts, untouched", {"", "160,000"}, nullptr, {"", "160,000"}, true},
      {"the same sign and text, untouched", {" -", "1,250"}, nullptr, {" -", "1,250"}, true},
      {"another text", {"", "160,000"}, nullptr, {"", "160,005"}, false},
      {"a shorter text", {"", "160,000"}, nullptr, {"", "160"}, false},
      {"the sign comes", {"", "1,250"}, nullptr, {" -", "1,250"}, false},
      {"the sign goes", {" -", "1,250"}, nullptr, {"", "1,250"}, false},
      {"the text goes", {"", "USB"}, nullptr, {"", ""}, false},
      {"another colour", {"", "USB"}, nullptr, {"", "USB", screen::kYellow}, false},
      {"a pixel in the erased cells", {"", "USB"}, pixel(kX + 2, kY + 7, 3), {"", "USB"}, false},
      // The sign's dash reaches left of the erased cells: its pixels belong to the field too.
      {"a sign's pixel left of the cells",
       {"-", "1,250"},
       pixel(kSignX + 2, kY + 3, 0),
       {"-", "1,250"},
       false},
      {"a text's pixel right of the cells",
       {"", "1234567890"},
       pixel(kTextX + 75, kY + 3, 0),
       {"", "1234567890"},
       false},
      {"a drawing elsewhere",
       {"", "USB"},
       [](Graphics& g) {
         g.set_fill_style(screen::FillPattern::Solid, 5);
         g.bar(kX, kY + 20, kX + 60, kY + 30);
       },
       {"", "USB"},
       true},
  };
  for (const Case& c : cases) {
    Screen fielded, plain;
    for (Screen* s : {&fielded, &plain}) {
      s->graphics.set_fill_style(screen::FillPattern::Solid, 2);
      // The bar covers x 380 to 500, so even the widest field, from the sign at 395 to the last
      // column of ten characters at 413 + 80 - 1 = 492, lies on it.
      s->graphics.bar(kX - 20, kY - 4, kX + 100, kY + 12);  // something under the field
    }
    redraw(fielded.graphics, c.first);
    erase_and_draw(plain.graphics, c.first);
    if (c.between) {
      c.between(fielded.graphics);
      c.between(plain.graphics);
    }
    // Taken after the drawing in between, so that only the second redraw can account for a change.
    const uint64_t before = fielded.graphics.frame().generation();
    redraw(fielded.graphics, c.second);
    erase_and_draw(plain.graphics, c.second);
    EXPECT_EQ(fielded.graphics.frame().pixels(), plain.graphics.frame().pixels()) << c.what;
    EXPECT_EQ(fielded.graphics.frame().generation() == before, c.passed_over) << c.what;
    EXPECT_EQ(fielded.graphics.color(), c.second.colour) << c.what;
  }
}

}  // namespace
