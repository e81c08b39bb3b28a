#include "pc/virtual_clock.h"
#include "screen/graphics.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pc/machine.h"
#include "screen/font8x8.h"
#include "support/exit_code.h"
#include "support/headless_display.h"
#include "support/recording_console.h"

namespace {

using screen::FillPattern;
using screen::Framebuffer;
using screen::Graphics;

struct GraphicsTest : ::testing::Test {
  pc::VirtualClock clock;
  pc::Machine machine{clock};
  RecordingConsole console;
  HeadlessDisplay display;
  Graphics graphics{[this](int code) { machine.exit(code); }, console, display};
  const Framebuffer& frame = graphics.frame();

  void SetUp() override {
    graphics.init_graph(graphics.register_driver("SVGA256"), 3, "c:\\");
    ASSERT_TRUE(graphics.is_open()) << graphics.failure();
  }

  // The pixels of colour `colour` inside the box, both corners included.
  int count(int x1, int y1, int x2, int y2, int colour) const {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x <= x2; ++x) n += frame.at(x, y) == colour;
    return n;
  }
  void fill(int x1, int y1, int x2, int y2, int colour) {
    graphics.set_fill_style(FillPattern::Solid, colour);
    graphics.bar(x1, y1, x2, y2);
  }
};

TEST_F(GraphicsTest, BarFillsBothCornersInEitherOrderAndNothingAround) {
  fill(10, 20, 13, 24, 5);
  fill(33, 44, 30, 40, 6);  // corners given the other way round
  EXPECT_EQ(count(10, 20, 13, 24, 5), 4 * 5);
  EXPECT_EQ(count(30, 40, 33, 44, 6), 4 * 5);
  EXPECT_EQ(count(9, 19, 14, 25, 5), 4 * 5);  // the ring around stays background
  EXPECT_EQ(count(29, 39, 34, 45, 6), 4 * 5);
}

TEST_F(GraphicsTest, EmptyPatternFillsWithTheBackgroundWhateverTheColour) {
  fill(0, 0, 99, 9, 12);
  graphics.set_fill_style(FillPattern::Empty, 12);
  graphics.bar(10, 2, 19, 5);
  EXPECT_EQ(count(10, 2, 19, 5, 0), 10 * 4);
  EXPECT_EQ(count(0, 0, 99, 9, 12), 100 * 10 - 10 * 4);
}

TEST_F(GraphicsTest, TextSetsOnlyGlyphPixelsAndAdvancesEightPerCharacter) {
  fill(100, 100, 131, 107, 9);
  graphics.set_color(14);
  graphics.out_text_xy(100, 100, "A B");
  const int a = count(100, 100, 107, 107, 14);
  EXPECT_GT(a, 0);
  EXPECT_EQ(count(100, 100, 107, 107, 9), 64 - a);  // the rest of the cell keeps its colour
  EXPECT_EQ(count(108, 100, 115, 107, 9), 64);      // the blank draws nothing
  EXPECT_GT(count(116, 100, 123, 107, 14), 0);
  EXPECT_EQ(count(124, 100, 131, 107, 9), 64);      // nothing past the last cell
  EXPECT_EQ(count(100, 99, 131, 99, 0), 32);        // nor above it
}

TEST_F(GraphicsTest, EveryPrintableGlyphIsDrawnAndDistinctAndTheBlockIsFull) {
  std::set<screen::Glyph> seen;
  for (int c = 33; c <= 126; ++c) {
    const screen::Glyph& g = screen::glyph(static_cast<uint8_t>(c));
    EXPECT_NE(g, screen::Glyph{}) << "character " << c << " is empty";
    EXPECT_TRUE(seen.insert(g).second) << "character " << c << " looks like another";
  }
  EXPECT_EQ(screen::glyph(' '), screen::Glyph{});
  graphics.set_color(3);
  graphics.out_text_xy(200, 200, "\xDB");
  EXPECT_EQ(count(200, 200, 207, 207, 3), 64);
}

TEST_F(GraphicsTest, TenBlocksInColourZeroEraseAnEightyPixelField) {
  graphics.set_color(15);
  graphics.out_text_xy(5, 270, "<S>CAN OFF");
  graphics.line(85, 270, 85, 277);  // just right of the field
  ASSERT_GT(count(5, 270, 84, 277, 15), 0);
  graphics.set_color(0);
  graphics.out_text_xy(5, 270, std::string(10, '\xDB'));
  EXPECT_EQ(count(5, 270, 84, 277, 0), 80 * 8);
  EXPECT_EQ(count(85, 270, 85, 277, 15), 8);
}

TEST_F(GraphicsTest, LinesIncludeBothEndsInEitherDirection) {
  graphics.set_color(2);
  graphics.line(10, 10, 20, 10);
  EXPECT_EQ(count(9, 10, 21, 10, 2), 11);
  EXPECT_EQ(frame.at(9, 10), 0);
  EXPECT_EQ(frame.at(21, 10), 0);

  graphics.set_color(4);
  graphics.line(50, 50, 55, 53);
  EXPECT_EQ(frame.at(50, 50), 4);
  EXPECT_EQ(frame.at(55, 53), 4);
  EXPECT_EQ(count(40, 40, 70, 70, 4), 6);  // one pixel per step of the longer axis
  graphics.set_color(5);
  graphics.line(55, 53, 50, 50);
  EXPECT_EQ(count(40, 40, 70, 70, 5), 6);
}

TEST_F(GraphicsTest, RectangleDrawsTheOutlineOnly) {
  graphics.set_color(15);
  graphics.rectangle(0, 0, 799, 599);
  EXPECT_EQ(count(0, 0, 799, 0, 15), 800);
  EXPECT_EQ(count(799, 0, 799, 599, 15), 600);
  EXPECT_EQ(count(0, 599, 799, 599, 15), 800);
  EXPECT_EQ(count(0, 0, 0, 599, 15), 600);
  EXPECT_EQ(count(1, 1, 798, 598, 15), 0);
}

TEST_F(GraphicsTest, DrawingOffTheScreenIsClipped) {
  graphics.set_color(7);
  graphics.out_text_xy(796, 596, "WW");
  graphics.line(-10, 300, 810, 300);
  fill(-5, -5, 2, 2, 7);
  EXPECT_EQ(count(0, 300, 799, 300, 7), 800);
  EXPECT_EQ(count(0, 0, 2, 2, 7), 9);
  EXPECT_GT(count(796, 596, 799, 599, 7), 0);
}

// The rows that took a new colour after the generation, as the window asks for them.
std::set<int> ChangedRows(const Framebuffer& frame, uint64_t since) {
  std::set<int> rows;
  for (int y = 0; y < screen::kScreenHeight; ++y) {
    if (frame.row_changed_since(y, since)) rows.insert(y);
  }
  return rows;
}

// Every pixel that takes a new colour lies in the rows and columns the framebuffer notes for the
// display, which compares only those; a draw that changes nothing notes nothing, and a note is
// taken once.
TEST_F(GraphicsTest, WrittenRowsAndColumnsHoldEveryChange) {
  graphics.set_color(15);
  graphics.out_text_xy(300, 200, "held");
  for (int y = 0; y < screen::kScreenHeight; ++y) frame.take_written_columns(y);
  frame.take_written_rows();
  struct Draw {
    const char* what;
    std::function<void()> draw;
    bool changes;
  };
  const Draw draws[] = {
      {"text", [&] { graphics.out_text_xy(100, 50, "AB"); }, true},
      {"the same text again", [&] { graphics.out_text_xy(100, 50, "AB"); }, false},
      {"text in another colour over it", [&] { graphics.set_color(4); graphics.out_text_xy(100, 50, "AB"); }, true},
      {"text off the right and bottom edges", [&] { graphics.out_text_xy(780, 596, "WXYZ"); }, true},
      {"text off the left edge", [&] { graphics.out_text_xy(-12, 80, "MN"); }, true},
      {"a bar", [&] { fill(150, 305, 220, 315, 1); }, true},
      {"a shorter bar over it", [&] { fill(150, 305, 180, 315, 2); }, true},
      {"a pixel of a line", [&] { graphics.line(10, 400, 10, 400); }, true},
      {"blocks erasing text", [&] { graphics.set_color(0); graphics.out_text_xy(300, 200, "\xDB\xDB\xDB\xDB"); }, true},
  };
  for (const Draw& d : draws) {
    const std::vector<uint8_t> before = frame.pixels();
    d.draw();
    const Framebuffer::Span rows = frame.take_written_rows();
    bool any = false;
    for (int y = 0; y < screen::kScreenHeight; ++y) {
      const Framebuffer::Span columns = frame.take_written_columns(y);
      for (int x = 0; x < screen::kScreenWidth; ++x) {
        if (before[static_cast<size_t>(y * screen::kScreenWidth + x)] == frame.at(x, y)) continue;
        any = true;
        EXPECT_TRUE(y >= rows.first && y <= rows.last) << d.what << ": row " << y;
        EXPECT_TRUE(x >= columns.first && x <= columns.last) << d.what << ": (" << x << "," << y << ")";
      }
      if (!d.changes) {
        EXPECT_FALSE(columns.any()) << d.what << ": row " << y;
      }
    }
    EXPECT_EQ(any, d.changes) << d.what;
    EXPECT_EQ(rows.any(), d.changes) << d.what;
    EXPECT_FALSE(frame.take_written_rows().any()) << d.what << ": taken twice";
  }
}

// Text drawn again where something else has drawn since is drawn again: the box holds the text
// as the first drawing left it, however it was disturbed.
TEST_F(GraphicsTest, TextDrawnAgainOverWhatChangedItIsWholeAgain) {
  struct Disturbance {
    const char* what;
    std::function<void()> draw;
  };
  const Disturbance disturbances[] = {
      {"a bar over its left half", [&] { fill(100, 50, 107, 57, 0); }},
      {"blocks erasing it", [&] { graphics.set_color(0); graphics.out_text_xy(100, 50, "\xDB\xDB"); }},
      {"the same text in another colour", [&] { graphics.set_color(14); graphics.out_text_xy(100, 50, "AB"); }},
      {"one pixel of a line", [&] { graphics.set_color(3); graphics.line(101, 51, 101, 51); }},
  };
  for (const Disturbance& d : disturbances) {
    fill(0, 0, 799, 599, 0);
    graphics.set_color(15);
    graphics.out_text_xy(100, 50, "AB");
    ASSERT_GT(count(100, 50, 115, 57, 15), 0) << d.what << ": drawn on a cleared screen";
    std::vector<uint8_t> drawn;
    for (int y = 50; y < 58; ++y)
      for (int x = 100; x < 116; ++x) drawn.push_back(frame.at(x, y));
    d.draw();
    graphics.set_color(15);
    graphics.out_text_xy(100, 50, "AB");
    size_t i = 0;
    for (int y = 50; y < 58; ++y) {
      for (int x = 100; x < 116; ++x, ++i) {
        // Where the text has no pixel, what disturbed it stays.
        if (drawn[i] == 15) {
          EXPECT_EQ(frame.at(x, y), 15) << d.what << ": (" << x << "," << y << ")";
        }
      }
    }
  }
}

TEST_F(GraphicsTest, OnlyPixelsThatTakeANewColourCountAsChanges) {
  graphics.set_color(15);
  graphics.out_text_xy(5, 270, "<S>CAN ON");
  fill(150, 305, 200, 315, 1);
  uint64_t before = frame.generation();

  // The same picture again, as every pass draws it: nothing changed.
  graphics.out_text_xy(5, 270, "<S>CAN ON");
  fill(150, 305, 200, 315, 1);
  graphics.set_fill_style(FillPattern::Empty, 0);
  graphics.bar(0, 0, 799, 100);  // background on background
  EXPECT_EQ(frame.generation(), before);
  EXPECT_TRUE(ChangedRows(frame, before).empty());

  // A longer bar changes its own rows and no other, whatever else is drawn unchanged.
  fill(150, 305, 220, 315, 1);
  graphics.out_text_xy(5, 270, "<S>CAN ON");
  EXPECT_GT(frame.generation(), before);
  std::set<int> bar_rows;
  for (int y = 305; y <= 315; ++y) bar_rows.insert(y);
  EXPECT_EQ(ChangedRows(frame, before), bar_rows);

  // One pixel, and a pixel off the screen, which is no change.
  before = frame.generation();
  graphics.set_color(4);
  graphics.line(799, 599, 805, 599);
  EXPECT_EQ(ChangedRows(frame, before), std::set<int>{599});
  before = frame.generation();
  graphics.line(800, 10, 810, 10);
  EXPECT_EQ(frame.generation(), before);

  // A new start clears the screen: the rows that held something change, and only those.
  std::set<int> drawn;
  for (int y = 0; y < screen::kScreenHeight; ++y) {
    if (count(0, y, 799, y, 0) < 800) drawn.insert(y);
  }
  before = frame.generation();
  graphics.init_graph(graphics.register_driver("SVGA256"), 3, "c:\\");
  EXPECT_EQ(ChangedRows(frame, before), drawn);
  EXPECT_EQ(count(0, 0, 799, 599, 0), 800 * 600);
}

// Glyph rows and spans are written several pixels at a time: the same pixels as one by one, and
// a change noted exactly when a pixel took a new colour, for every glyph row over mixed pixels.
TEST(FramebufferTest, GlyphRowsAndSpansAreThePixelsOneByOne) {
  Framebuffer fast, slow;
  auto background = [](Framebuffer& f, int y) {
    for (int x = 0; x < screen::kScreenWidth; ++x) f.set(x, y, static_cast<uint8_t>(x * 7 / 3 % 4));
  };
  for (int bits = 0; bits < 256; ++bits) {
    for (const int x : {0, 13, 792}) {
      const int y = bits % screen::kScreenHeight;
      background(fast, y);
      background(slow, y);
      const uint64_t before = fast.generation();
      fast.set_bits(x, y, static_cast<uint8_t>(bits), 2);
      bool changed = false;
      for (int i = 0; i < 8; ++i) {
        if (!(bits & (0x80 >> i))) continue;
        changed = changed || slow.at(x + i, y) != 2;
        slow.set(x + i, y, 2);
      }
      ASSERT_EQ(std::vector<uint8_t>(fast.row(y), fast.row(y) + screen::kScreenWidth),
                std::vector<uint8_t>(slow.row(y), slow.row(y) + screen::kScreenWidth))
          << "bits " << bits << " at x " << x;
      EXPECT_EQ(fast.row_changed_since(y, before), changed) << "bits " << bits << " at x " << x;
    }
  }
  background(fast, 7);
  background(slow, 7);
  fast.fill_span(5, 17, 7, 3);
  for (int x = 5; x <= 17; ++x) slow.set(x, 7, 3);
  EXPECT_EQ(std::vector<uint8_t>(fast.row(7), fast.row(7) + screen::kScreenWidth),
            std::vector<uint8_t>(slow.row(7), slow.row(7) + screen::kScreenWidth));
  uint64_t before = fast.generation();
  fast.fill_span(5, 17, 7, 3);
  EXPECT_FALSE(fast.row_changed_since(7, before));
  // A whole cell, on the screen and across its corner, is its eight glyph rows.
  const uint8_t rows[8] = {0x81, 0x42, 0x24, 0x18, 0xFF, 0x00, 0xF0, 0x0F};
  for (const auto& [x, y] : {std::pair{13, 20}, std::pair{796, 596}, std::pair{-3, -2}}) {
    fast.set_cell(x, y, rows, 9);
    for (int row = 0; row < 8; ++row) slow.set_bits(x, y + row, rows[row], 9);
  }
  EXPECT_EQ(fast.pixels(), slow.pixels());
  before = fast.generation();
  fast.set_cell(13, 20, rows, 9);
  EXPECT_EQ(fast.generation(), before);
}

// A filled rectangle is its rows filled one by one: the same pixels, generations and notes,
// each tile's note made once for its rows that changed.
TEST(FramebufferTest, ARectangleIsItsSpansRowByRow) {
  struct Rect {
    int x1, y1, x2, y2;
    int rows_as_they_are;  // its first rows already in the colour: a tile row of only those takes no note
  };
  const Rect rects[] = {
      {5, 7, 17, 7, 0}, {150, 300, 230, 310, 0}, {40, 44, 47, 52, 0}, {3, 55, 9, 64, 1}, {0, 0, 799, 599, 8}};
  for (const Rect& r : rects) {
    Framebuffer spans, rect;
    for (Framebuffer* f : {&spans, &rect}) {
      for (int y = r.y1; y < r.y1 + r.rows_as_they_are; ++y) f->fill_span(r.x1, r.x2, y, 4);
      f->take_written_rows();
      for (int y = 0; y < screen::kScreenHeight; ++y) f->take_written_columns(y);
    }
    const uint64_t before = rect.generation();
    for (int y = r.y1; y <= r.y2; ++y) spans.fill_span(r.x1, r.x2, y, 4);
    rect.fill_rect(r.x1, r.y1, r.x2, r.y2, 4);
    const std::string what = std::to_string(r.x1) + "," + std::to_string(r.y1) + " to " +
                             std::to_string(r.x2) + "," + std::to_string(r.y2);
    EXPECT_EQ(rect.pixels(), spans.pixels()) << what;
    EXPECT_EQ(rect.generation(), spans.generation()) << what;
    for (int y = 0; y < screen::kScreenHeight; ++y) {
      ASSERT_EQ(rect.row_changed_since(y, before), spans.row_changed_since(y, before))
          << what << ": row " << y;
      const Framebuffer::Span a = rect.take_written_columns(y), b = spans.take_written_columns(y);
      ASSERT_EQ(std::pair(a.first, a.last), std::pair(b.first, b.last)) << what << ": row " << y;
      for (uint64_t g = before; g <= rect.generation(); g += 5) {
        for (int x = y % 8 == 0 ? 0 : screen::kScreenWidth; x < screen::kScreenWidth; x += 8) {
          ASSERT_EQ(rect.area_changed_since(x, y, x + 7, y + 7, g),
                    spans.area_changed_since(x, y, x + 7, y + 7, g))
              << what << ": tile at " << x << "," << y << " since " << g;
        }
      }
    }
  }
}

struct ChainProbe {
  int runs = 0;
  static void run(void* self) { ++static_cast<ChainProbe*>(self)->runs; }
};

TEST(GraphicsFailure, NextOperationWritesTheErrorAndEndsWithCodeOneThroughTheChain) {
  const std::function<void(Graphics&)> operations[] = {
      [](Graphics& g) { g.set_color(15); },
      [](Graphics& g) { g.out_text_xy(0, 0, "x"); },
      [](Graphics& g) { g.line(0, 0, 1, 1); },
      [](Graphics& g) { g.rectangle(0, 0, 1, 1); },
      [](Graphics& g) { g.set_fill_style(FillPattern::Solid, 1); },
      [](Graphics& g) { g.bar(0, 0, 1, 1); },
  };
  for (size_t i = 0; i < std::size(operations); ++i) {
    SCOPED_TRACE("operation " + std::to_string(i));
    pc::VirtualClock clock;
    pc::Machine machine{clock};
    RecordingConsole console;
    HeadlessDisplay display;
    display.fail = true;
    Graphics graphics{[&machine](int code) { machine.exit(code); }, console, display};
    ChainProbe probe;
    machine.chain().register_handler({&ChainProbe::run, &probe});

    graphics.init_graph(graphics.register_driver("SVGA256"), 3, "c:\\");
    EXPECT_FALSE(graphics.is_open());
    EXPECT_NE(graphics.failure().find(HeadlessDisplay::kNoDisplay), std::string::npos) << graphics.failure();
    EXPECT_TRUE(console.lines.empty());  // the start itself says nothing

    EXPECT_EQ(ExitCodeOf([&] { operations[i](graphics); }), 1);
    EXPECT_EQ(console.lines, std::vector<std::string>{"BGI Error: Graphics not initialized (use InitGraph)"});
    EXPECT_EQ(probe.runs, 1);
    EXPECT_EQ(machine.chain().exit_code(), 1);
  }
}

TEST(GraphicsFailure, WithoutAGoodStartNothingIsDrawn) {
  pc::VirtualClock clock;
  pc::Machine machine{clock};
  RecordingConsole console;
  HeadlessDisplay display;
  Graphics graphics{[&machine](int code) { machine.exit(code); }, console, display};
  const int driver = graphics.register_driver("SVGA256");
  EXPECT_EQ(graphics.register_driver("SVGA256"), driver);

  graphics.init_graph(driver + 1, 3, "c:\\");  // never registered
  EXPECT_FALSE(graphics.is_open());
  EXPECT_THROW(graphics.set_color(1), pc::ProgramExit);

  graphics.init_graph(driver, 3, "c:\\");
  ASSERT_TRUE(graphics.is_open());
  EXPECT_TRUE(graphics.failure().empty());
  graphics.close_graph();
  EXPECT_THROW(graphics.line(0, 0, 5, 5), pc::ProgramExit);
  EXPECT_EQ(graphics.frame().at(0, 0), 0);
}

}  // namespace
